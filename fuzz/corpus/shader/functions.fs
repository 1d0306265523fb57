#version 120
struct Ray { vec3 origin; vec3 direction; };
float sphere(vec3 p, float r) { return length(p) - r; }
float march(Ray ray) {
  float t = 0.0;
  for (int i = 0; i < 32; i++) {
    float d = sphere(ray.origin + ray.direction * t, 1.0);
    if (d < 0.001) break;
    t += d;
  }
  return t;
}
const float weights[3] = float[](0.25, 0.5, 0.25);
void main() {
  Ray ray = Ray(vec3(0.0, 0.0, -3.0), normalize(vec3(gl_FragCoord.xy / 100.0 - 1.0, 1.0)));
  float t = march(ray) * weights[1];
  gl_FragColor = vec4(vec3(1.0 / (1.0 + t)), 1.0);
}
