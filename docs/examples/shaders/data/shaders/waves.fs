uniform float time;
uniform int bands;
varying vec2 position;

void main() {
    float wave = 0.5 + 0.5 * sin(position.x * float(bands) * 6.2832 + time * 4.0);
    gl_FragColor = vec4(wave, 0.4 * position.y, 1.0 - wave, 1.0);
}
