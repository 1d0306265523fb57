// The finishing pass: the frame with a soft glow, a slow colour wave, scan lines and a vignette.
// gl_TexCoord[0] runs from 0 to 1 across the frame.
uniform sampler2D frame;
uniform float time;

void main() {
    vec2 uv = gl_TexCoord[0].xy;
    vec3 color = texture2D(frame, uv).rgb;
    vec3 glow = vec3(0.0);
    for (int i = 0; i < 8; i++) {
        float angle = float(i) * 0.785;
        glow += texture2D(frame, uv + 0.012 * vec2(cos(angle), sin(angle))).rgb;
    }
    color += 0.06 * glow;
    color += 0.05 * (0.5 + 0.5 * cos(time * 0.7 + uv.x * 3.0 + vec3(0.0, 2.0, 4.0)));
    color *= 0.92 + 0.08 * sin(uv.y * 900.0);
    vec2 centre = uv - 0.5;
    color *= 1.0 - 1.2 * dot(centre, centre);
    gl_FragColor = vec4(color, 1.0);
}
