// OpenGL core declarations for the renderer's own sources (linked through GLVND's
// libOpenGL, which dispatches to the context current on the calling thread).
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
