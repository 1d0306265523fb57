// The demo's finishing pass over the frame drawn into the FBO: a soft bloom around bright
// parts, a slight colour split toward the edges, a grade (cool shadows, warm highlights),
// scan lines and a vignette.
#version 120
uniform sampler2D scene;
uniform float time;
uniform float texelX;
uniform float texelY;
uniform float glow;
uniform float flash;

vec3 brightPart(vec2 uv) {
    vec3 c = texture2D(scene, uv).rgb;
    return max(c - 0.45, 0.0) * 1.8;
}

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec2 fromCentre = uv - 0.5;
    float edge = dot(fromCentre, fromCentre);

    vec2 split = fromCentre * 0.012 * edge;
    vec3 color = vec3(texture2D(scene, uv + split).r,
                      texture2D(scene, uv).g,
                      texture2D(scene, uv - split).b);

    // Two rings of taps, the outer one turned half a step, make a cheap round bloom.
    vec3 bloom = vec3(0.0);
    for (int i = 0; i < 16; i++) {
        float ring = i < 8 ? 3.0 : 8.0;
        float angle = float(i) * 0.785398 + (i < 8 ? 0.0 : 0.392699);
        bloom += brightPart(uv + vec2(cos(angle) * texelX, sin(angle) * texelY) * ring);
    }
    color += bloom * (glow / 16.0);

    float luma = dot(color, vec3(0.299, 0.587, 0.114));
    color *= mix(vec3(0.88, 1.0, 1.12), vec3(1.08, 1.0, 0.9), smoothstep(0.15, 0.8, luma));

    color *= 0.93 + 0.07 * sin(gl_FragCoord.y * 3.14159);
    color *= 1.0 - edge * 1.1;
    color += flash;
    gl_FragColor = vec4(color, 1.0);
}
