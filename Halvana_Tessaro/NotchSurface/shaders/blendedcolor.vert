#version 440
// Vertex colours (premultiplied), faded by the item's opacity.
layout(location = 0) in vec4 vertexCoord;
layout(location = 1) in vec4 vertexColor;
layout(location = 0) out vec4 color;
layout(std140, binding = 0) uniform buf {
    mat4 matrix;
    float opacity;
};

void main()
{
    gl_Position = matrix * vertexCoord;
    color = vertexColor * opacity;
}
