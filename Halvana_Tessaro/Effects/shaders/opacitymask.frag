#version 440
// The source kept where the mask is opaque (or, inverted, where it is clear).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float inverted;
};
layout(binding = 1) uniform sampler2D sourceImage;
layout(binding = 2) uniform sampler2D maskImage;
void main()
{
    float a = texture(maskImage, qt_TexCoord0).a;
    fragColor = texture(sourceImage, qt_TexCoord0) * mix(a, 1.0 - a, inverted) * qt_Opacity;
}
