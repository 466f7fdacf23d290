#version 440
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 coord;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 sourceRect;
    vec2 texels;
    vec2 texelStep;
    vec4 gauss;
    float pairs;
    float spacing;
    vec4 tint;
    float tinted;
};
void main()
{
    coord = sourceRect.xy + qt_MultiTexCoord0 * sourceRect.zw;
    gl_Position = qt_Matrix * qt_Vertex;
}
