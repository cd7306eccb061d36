#version 330 core
// Colour shader, pixel stage: the interpolated vertex colour, alpha included.
in vec4 vertexColor;
out vec4 pixelColor;

void main()
{
    pixelColor = vertexColor;
}
