// The demo's finishing pass over the frame drawn into the FBO (texel: one window pixel): a glow
// of two widths made smaller (bright.fs, blur.fs), a slight colour split toward the edges, a
// grade (cool shadows, warm highlights), scan lines and a vignette. A cut sends a ring of light
// out from the centre, so a still frame of it reads as a burst and never as a grey veil.
#version 120
uniform sampler2D scene;
uniform sampler2D bloom;
uniform sampler2D glowWide;
uniform float glow;
uniform float flash;
uniform float flashRadius;
uniform float aspect;
uniform vec2 texel;

// The frame at uv, its red and blue drawn apart by split.
vec3 sceneAt(vec2 uv, vec2 split) {
    return vec3(texture2D(scene, uv + split).r, texture2D(scene, uv).g, texture2D(scene, uv - split).b);
}

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec2 fromCentre = uv - 0.5;
    float edge = dot(fromCentre, fromCentre);

    // The frame is larger than the window (demoFrameScale): two taps a quarter of a window
    // pixel off its centre, each filtered over its four nearest frame pixels, smooth its edges.
    vec2 split = fromCentre * 0.006 * edge;
    vec2 offset = 0.25 * texel;
    vec3 color = 0.5 * (sceneAt(uv + offset, split) + sceneAt(uv - offset, split));
    // The near glow hugs the lines, the wide one lights the air around them.
    vec3 near = texture2D(bloom, uv).rgb;
    vec3 wide = texture2D(glowWide, uv).rgb;
    color += (near * 1.2 + wide * 1.6) * glow;

    float luma = dot(color, vec3(0.299, 0.587, 0.114));
    color *= mix(vec3(0.88, 1.0, 1.12), vec3(1.08, 1.0, 0.9), smoothstep(0.15, 0.8, luma));

    if (flash > 0.0) {
        float distance = length(fromCentre * vec2(aspect, 1.0));
        // A sharp crest with a softer wake inside it, cyan near the centre and magenta further out.
        float behind = flashRadius - distance;
        float ring = exp(-pow(behind * 28.0, 2.0)) + 0.35 * exp(-pow((behind - 0.06) * 9.0, 2.0));
        vec3 ringColour = mix(vec3(0.1, 0.85, 1.0), vec3(1.0, 0.15, 0.75), smoothstep(0.1, 0.8, distance));
        color += ringColour * ring * flash * 1.2;
    }

    color *= 0.93 + 0.07 * sin(gl_FragCoord.y * 3.14159);
    color *= 1.0 - edge * 1.1;
    gl_FragColor = vec4(color, 1.0);
}
