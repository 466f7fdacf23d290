#version 440
// The source dissolved towards its top and bottom edges: each edge's alpha
// goes from its own value at the edge to 1 over `fade` of the height.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float topAlpha;
    float bottomAlpha;
    float fade;
};
layout(binding = 1) uniform sampler2D source;
void main()
{
    float y = qt_TexCoord0.y;
    float f = max(fade, 1e-4);
    float top = mix(topAlpha, 1.0, clamp(y / f, 0.0, 1.0));
    float bottom = mix(bottomAlpha, 1.0, clamp((1.0 - y) / f, 0.0, 1.0));
    fragColor = texture(source, qt_TexCoord0) * (top * bottom * qt_Opacity);
}
