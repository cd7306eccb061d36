#version 330 core
// Texture shader, pixel stage: the texel under the pixel, unfiltered.
uniform sampler2D Cells;
in vec2 textureCoordinate;
out vec4 pixelColor;

void main()
{
    pixelColor = texture(Cells, textureCoordinate);
}
