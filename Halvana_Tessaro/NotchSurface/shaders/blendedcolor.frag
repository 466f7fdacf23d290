#version 440
layout(location = 0) in vec4 color;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 matrix;
    float opacity;
};

void main()
{
    fragColor = color;
}
