// A slow plasma for backgrounds: overlapping sine fields coloured from the demo's neon (violet,
// magenta, cyan), with dark troughs between the bands so what is drawn over it still reads.
#version 120
uniform float time;
uniform float fade;

void main() {
    vec2 p = gl_TexCoord[0].st * vec2(10.0, 5.6);
    float v = sin(p.x + time * 0.7)
            + sin(p.y * 1.3 - time * 0.5)
            + sin((p.x + p.y) * 0.8 + time * 0.3)
            + sin(length(p - vec2(5.0 + sin(time * 0.2) * 3.0, 2.8)) * 1.6 - time);
    // From violet through magenta to cyan and back, never to the warm half of the hues.
    float hue = 0.5 + 0.5 * sin(v * 0.9 + time * 0.15);
    vec3 color = mix(vec3(0.35, 0.1, 0.9), vec3(0.9, 0.15, 0.7), smoothstep(0.0, 0.5, hue));
    color = mix(color, vec3(0.1, 0.7, 0.95), smoothstep(0.6, 1.0, hue));
    float band = 0.15 + 0.85 * smoothstep(-0.2, 0.9, sin(v * 1.7 + time * 0.4));
    gl_FragColor = vec4(color * band * fade, 1.0);
}
