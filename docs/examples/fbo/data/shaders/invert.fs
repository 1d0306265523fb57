uniform sampler2D frame;

void main() {
    vec4 color = texture2D(frame, gl_TexCoord[0].xy);
    gl_FragColor = vec4(1.0 - color.rgb, 1.0);
}
