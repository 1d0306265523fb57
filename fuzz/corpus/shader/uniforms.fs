uniform float time;
uniform vec2 resolution;
uniform sampler1D spectrum;
void main() {
  vec2 p = gl_FragCoord.xy / resolution;
  float v = sin(p.x * 10.0 + time) + cos(p.y * 7.0 - time);
  gl_FragColor = vec4(v, texture1D(spectrum, p.x).r, 0.5, 1.0);
}
