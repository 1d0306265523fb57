// The sculpture hall in the demo's neon: a dark body in the given colour with a cool sheen and a
// rim light that runs from cyan to magenta; where panels is 1, the light panels of the picture
// glow on their own (the sculpture), where 0 the picture is not read (the spheres). Lit per
// pixel by the first light, so curves show no bands.
#version 120
uniform sampler2D picture;
uniform float panels;
uniform vec3 body;
uniform float time;
uniform float fade;
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    vec3 n = normalize(eyeNormal);
    vec3 v = normalize(-eyePosition);
    if (dot(n, v) < 0.0) {
        n = -n;
    }
    vec3 l = normalize(gl_LightSource[0].position.xyz - eyePosition);
    vec3 texel = mix(vec3(0.5), texture2D(picture, gl_TexCoord[0].st).rgb, panels);
    float grey = dot(texel, vec3(0.333));
    // The panels' lights are the blue of the picture; the rest is its grey metal.
    float panel = smoothstep(0.15, 0.4, texel.b - texel.r) * panels;

    float diffuse = max(dot(n, l), 0.0);
    float specular = pow(max(dot(reflect(-l, n), v), 0.0), 40.0);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 2.5);
    vec3 rimColour = mix(vec3(0.1, 0.9, 1.0), vec3(1.0, 0.2, 0.8), 0.5 + 0.5 * sin(time * 0.7 + eyePosition.y * 0.8));

    vec3 lit = body * (0.35 + 1.1 * diffuse) * (0.6 + 0.8 * grey);
    vec3 colour = lit + vec3(0.6, 0.75, 1.0) * specular * 0.7 + rimColour * rim * 0.9;
    colour += mix(vec3(0.1, 1.0, 0.95), vec3(1.0, 0.3, 0.9), 0.5 + 0.5 * sin(time * 1.3)) * panel * 1.3;
    gl_FragColor = vec4(colour * fade, 1.0);
}
