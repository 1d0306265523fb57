// The demo's finishing pass over the frame drawn into the FBO: the soft bloom made at a quarter
// of the size (bright.fs, blur.fs), a slight colour split toward the edges, a grade (cool
// shadows, warm highlights), scan lines and a vignette.
#version 120
uniform sampler2D scene;
uniform sampler2D bloom;
uniform float glow;
uniform float flash;

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec2 fromCentre = uv - 0.5;
    float edge = dot(fromCentre, fromCentre);

    vec2 split = fromCentre * 0.012 * edge;
    vec3 color = vec3(texture2D(scene, uv + split).r,
                      texture2D(scene, uv).g,
                      texture2D(scene, uv - split).b);
    // The blur spreads a thin line's light thinly: 1.5 gives its halo back its strength.
    color += texture2D(bloom, uv).rgb * glow * 1.5;

    float luma = dot(color, vec3(0.299, 0.587, 0.114));
    color *= mix(vec3(0.88, 1.0, 1.12), vec3(1.08, 1.0, 0.9), smoothstep(0.15, 0.8, luma));

    color *= 0.93 + 0.07 * sin(gl_FragCoord.y * 3.14159);
    color *= 1.0 - edge * 1.1;
    color += flash;
    gl_FragColor = vec4(color, 1.0);
}
