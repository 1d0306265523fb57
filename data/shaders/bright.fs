// First step of the glow, drawn at a quarter of the window's size: the bright parts of the frame
// under each of its pixels, from 4 x 4 taps spread over it (texelX, texelY: a quarter of its
// pixel), averaged, so thin lines are not missed.
#version 120
uniform sampler2D scene;
uniform float texelX;
uniform float texelY;

vec3 brightPart(vec2 uv) {
    vec3 c = texture2D(scene, uv).rgb;
    return max(c - 0.45, 0.0) * 1.8;
}

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec3 sum = vec3(0.0);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            sum += brightPart(uv + vec2((float(x) - 1.5) * texelX, (float(y) - 1.5) * texelY));
        }
    }
    gl_FragColor = vec4(sum / 16.0, 1.0);
}
