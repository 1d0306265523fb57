#version 120
#define PI 3.14159265
#define ROT(a) mat2(cos(a), -sin(a), sin(a), cos(a))
#define TWICE(x) ((x) + (x))
#ifdef GL_ES
precision mediump float;
#else
#define lowp
#endif
#if __VERSION__ >= 120 && defined(PI)
#define TONE 0.5
#else
#define TONE 1.0
#endif
void main() {
  vec2 p = ROT(PI / 4.0) * gl_FragCoord.xy;
  gl_FragColor = vec4(TWICE(p.x) * TONE, p.y, 0.0, 1.0);
}
