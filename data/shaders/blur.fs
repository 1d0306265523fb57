// One direction of the glow's blur, at a reduced size: nine taps of a Gaussian (sigma 1.5 of
// direction's steps) along direction; across, then down.
#version 120
uniform sampler2D image;
uniform vec2 direction;

void main() {
    vec2 uv = gl_TexCoord[0].st;
    float weights[5];
    weights[0] = 0.2666; weights[1] = 0.2135; weights[2] = 0.1096; weights[3] = 0.0360; weights[4] = 0.0076;
    vec3 sum = texture2D(image, uv).rgb * weights[0];
    for (int i = 1; i < 5; i++) {
        sum += (texture2D(image, uv + direction * float(i)).rgb + texture2D(image, uv - direction * float(i)).rgb) * weights[i];
    }
    gl_FragColor = vec4(sum, 1.0);
}
