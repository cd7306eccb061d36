#version 330 core
// Bar shader, vertex stage: placed as the colour shader places its vertices.
// The colour's red carries the entry coordinate (entry e spans e..e+1) and the
// model y goes on to the pixel stage, which decides coverage by them.
layout(std140) uniform MatrixBuffer {
    mat4 ProjMatrix;
    mat4 ViewMatrix;
    mat4 ModelMatrix;
};

in vec3 POSITION;
in vec4 COLOR;
out vec2 bar;

void main()
{
    vec4 p = vec4(POSITION, 1.0);
    p = p * ModelMatrix;
    p = p * ViewMatrix;
    p = p * ProjMatrix;
    gl_Position = p;
    bar = vec2(COLOR.x, POSITION.y);
}
