// A slow plasma for backgrounds: overlapping sine fields in the demo's blue and violet.
#version 120
uniform float time;
uniform float fade;

void main() {
    vec2 p = gl_TexCoord[0].st * 6.0;
    float v = sin(p.x + time * 0.7)
            + sin(p.y * 1.3 - time * 0.5)
            + sin((p.x + p.y) * 0.8 + time * 0.3)
            + sin(length(p - vec2(3.0 + sin(time * 0.2) * 2.0, 3.0)) * 1.6 - time);
    vec3 color = vec3(0.25 + 0.25 * sin(v * 1.2 + 2.0),
                      0.12 + 0.12 * sin(v * 1.5 + 4.0),
                      0.45 + 0.35 * sin(v * 0.9));
    gl_FragColor = vec4(color * fade, 1.0);
}
