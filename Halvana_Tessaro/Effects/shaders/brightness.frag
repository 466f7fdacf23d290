#version 440
// Brightness moves the colour towards white (above 0) or black (below 0).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float brightness;
};
layout(binding = 1) uniform sampler2D sourceImage;
void main()
{
    vec4 c = texture(sourceImage, qt_TexCoord0);
    vec3 rgb = c.rgb / max(1.0 / 256.0, c.a);
    rgb = mix(rgb, vec3(step(0.0, brightness)), abs(brightness));
    fragColor = vec4(rgb * c.a, c.a) * qt_Opacity;
}
