#version 330 core
// Texture shader, vertex stage: placed as the colour shader places its vertices;
// the colour's red and green carry the texture coordinates.
layout(std140) uniform MatrixBuffer {
    mat4 ProjMatrix;
    mat4 ViewMatrix;
    mat4 ModelMatrix;
};

in vec3 POSITION;
in vec4 COLOR;
out vec2 textureCoordinate;

void main()
{
    vec4 p = vec4(POSITION, 1.0);
    p = p * ModelMatrix;
    p = p * ViewMatrix;
    p = p * ProjMatrix;
    gl_Position = p;
    textureCoordinate = COLOR.xy;
}
