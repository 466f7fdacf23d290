#version 440
// One pass of a separable Gaussian blur. Each step of the loop reads a pair
// of neighbouring texels on each side in one go, between them, so that linear
// filtering adds both with their weights; the weights follow the Gaussian by
// multiplication alone. Outside the source is transparent: a read past the
// last texel centre counts only the part of the filter still on the texture.
// A short loop rather than unrolled reads: the software rasterizer compiles
// each read site anew, and a first frame waited for that.
layout(location = 0) in vec2 coord;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 sourceRect;  // the item's corners in the source's texture coordinates
    vec2 texels;      // the source's size in texels
    vec2 texelStep;   // one texel along the blur, in texture coordinates
    vec4 gauss;       // at the middle: weight, next weight's ratio, its square
    float pairs;      // pairs of texels read on each side
    float spacing;    // texels between two weights (1 but for wide kernels)
    vec4 tint;        // the shadow's colour (premultiplied)
    float tinted;     // 1: draw the blurred alpha in `tint`
};
layout(binding = 1) uniform sampler2D source;

vec4 tap(vec2 p)
{
    vec2 t = p * texels;
    vec2 c = clamp(min(t + 0.5, texels + 0.5 - t), 0.0, 1.0);
    return texture(source, p) * (c.x * c.y);
}

void main()
{
    vec3 g = gauss.xyz;
    float total = g.x;
    vec4 sum = tap(coord) * g.x;
    for (int i = 0; i < 12; ++i) {
        if (float(i) >= pairs)
            break;
        g.xy *= g.yz;
        float a = g.x;
        g.xy *= g.yz;
        float b = g.x;
        float w = a + b;
        // Texels 2i+1 and 2i+2, read where their weights meet.
        vec2 d = texelStep * (spacing * (float(2 * i + 1) + b / max(w, 1e-8)));
        sum += (tap(coord + d) + tap(coord - d)) * w;
        total += 2.0 * w;
    }
    sum /= total;
    fragColor = mix(sum, tint * min(1.0, sum.a), tinted) * qt_Opacity;
}
