#version 440
// One pass of a separable Gaussian blur. Each tap reads between two texels,
// so linear filtering adds both with their weights. Outside the source is
// transparent: a tap past the last texel centre counts only the part of the
// filter that still covers the texture.
layout(location = 0) in vec2 coord;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 sourceRect;  // the item's corners in the source's texture coordinates
    vec2 texels;      // the source's size in texels
    vec2 texelStep;   // one texel along the blur, in texture coordinates
    float centre;     // weight of the middle texel
    vec4 taps0;       // two taps: (offset, weight, offset, weight), in texels
    vec4 taps1;
    vec4 taps2;
    vec4 taps3;
    vec4 taps4;
    vec4 taps5;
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

vec4 taps(vec4 t)
{
    return (tap(coord + t.x * texelStep) + tap(coord - t.x * texelStep)) * t.y
         + (tap(coord + t.z * texelStep) + tap(coord - t.z * texelStep)) * t.w;
}

void main()
{
    vec4 sum = tap(coord) * centre;
    if (taps0.y > 0.0) {
        sum += taps(taps0);
        if (taps1.y > 0.0) {
            sum += taps(taps1);
            if (taps2.y > 0.0) {
                sum += taps(taps2);
                if (taps3.y > 0.0) {
                    sum += taps(taps3);
                    if (taps4.y > 0.0) {
                        sum += taps(taps4);
                        if (taps5.y > 0.0)
                            sum += taps(taps5);
                    }
                }
            }
        }
    }
    fragColor = mix(sum, tint * min(1.0, sum.a), tinted) * qt_Opacity;
}
