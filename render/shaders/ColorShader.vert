#version 330 core
// Colour shader, vertex stage: p x Model x View x Projection with row vectors.
// The block holds each matrix transposed (column by column), so GLSL's
// column-major mat4 reads the original matrix and p * M is the row-vector product.
layout(std140) uniform MatrixBuffer {
    mat4 ProjMatrix;
    mat4 ViewMatrix;
    mat4 ModelMatrix;
};

in vec3 POSITION;
in vec4 COLOR;
out vec4 vertexColor;

void main()
{
    vec4 p = vec4(POSITION, 1.0);
    p = p * ModelMatrix;
    p = p * ViewMatrix;
    p = p * ProjMatrix;
    gl_Position = p;
    vertexColor = COLOR;
}
