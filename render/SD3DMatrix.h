// Matrix helpers in Direct3D's convention: row-major storage, row vectors (p x M),
// left-handed camera. Used by the renderer's default camera and the frame's transforms.
#pragma once

#include <cmath>

#include "component/SondrelTypes.h"

//! A x B (A applied first to a row vector).
inline TMatrix4x4 MatrixMultiply(const TMatrix4x4& a, const TMatrix4x4& b)
{
    TMatrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

inline TMatrix4x4 MatrixTranspose(const TMatrix4x4& a)
{
    TMatrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

inline TMatrix4x4 MatrixScaling(float x, float y, float z)
{
    TMatrix4x4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1;
    return r;
}

inline TMatrix4x4 MatrixTranslation(float x, float y, float z)
{
    TMatrix4x4 r = TMatrix4x4::Identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

//! Rotation about the x axis by Angle radians: rows (1,0,0,0), (0,c,s,0), (0,-s,c,0), (0,0,0,1).
inline TMatrix4x4 MatrixRotationX(float angle)
{
    TMatrix4x4 r = TMatrix4x4::Identity();
    const float c = std::cos(angle), s = std::sin(angle);
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

//! Left-handed look-at from Eye towards At with Up.
inline TMatrix4x4 MatrixLookAtLH(const float eye[3], const float at[3], const float up[3])
{
    auto normalize = [](float v[3]) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length > 0)
            for (int i = 0; i < 3; ++i)
                v[i] /= length;
    };
    auto cross = [](const float a[3], const float b[3], float r[3]) {
        r[0] = a[1] * b[2] - a[2] * b[1];
        r[1] = a[2] * b[0] - a[0] * b[2];
        r[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    float zaxis[3] = { at[0] - eye[0], at[1] - eye[1], at[2] - eye[2] };
    normalize(zaxis);
    float xaxis[3];
    cross(up, zaxis, xaxis);
    normalize(xaxis);
    float yaxis[3];
    cross(zaxis, xaxis, yaxis);
    TMatrix4x4 r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = xaxis[i];
        r.m[i][1] = yaxis[i];
        r.m[i][2] = zaxis[i];
    }
    r.m[3][0] = -dot(xaxis, eye);
    r.m[3][1] = -dot(yaxis, eye);
    r.m[3][2] = -dot(zaxis, eye);
    r.m[3][3] = 1;
    return r;
}

//! Left-handed perspective: y scale cot(FovY / 2), x scale = y scale / Aspect,
//! depth mapped to 0..w between the near and far planes.
inline TMatrix4x4 MatrixPerspectiveFovLH(double fovY, double aspect, float nearPlane, float farPlane)
{
    TMatrix4x4 r;
    const float yScale = static_cast<float>(1.0 / std::tan(fovY / 2));
    r.m[0][0] = static_cast<float>(yScale / aspect);
    r.m[1][1] = yScale;
    r.m[2][2] = farPlane / (farPlane - nearPlane);
    r.m[2][3] = 1;
    r.m[3][2] = -nearPlane * farPlane / (farPlane - nearPlane);
    return r;
}
