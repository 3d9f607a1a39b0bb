// Value types of the engine: points, coloured and textured points, vectors, texture coordinates.
// Shared by the engine, the game and the audio server.
#pragma once

#include <windows.h>

#include <cstdint>

typedef uint32_t TYPECODE;

struct VERTEX3D
{
    double x, y, z;
    VERTEX3D() = default;
    VERTEX3D(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

struct VECTOR3D
{
    double x, y, z;
    VECTOR3D() = default;
    VECTOR3D(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

struct TEXCOORD
{
    double u, v;
    TEXCOORD() = default;
    TEXCOORD(double au, double av) : u(au), v(av) {}
};

struct VERTEX3DC
{
    double x, y, z;
    COLORREF color;
    VERTEX3DC() = default;
    VERTEX3DC(double ax, double ay, double az, COLORREF c) : x(ax), y(ay), z(az), color(c) {}
};

struct VERTEX3DCT;

struct VERTEX3DT
{
    double x, y, z;
    double u, v;
    VERTEX3DT() = default;
    VERTEX3DT(double ax, double ay, double az, double au, double av) : x(ax), y(ay), z(az), u(au), v(av) {}
    // Takes position and texture coordinate, drops the colour.
    explicit VERTEX3DT(const VERTEX3DCT &src);
    void SetTexCoord(double au, double av) { u = au; v = av; }
};

struct VERTEX3DCT
{
    double x, y, z;
    COLORREF color;
    double u, v;
    VERTEX3DCT() = default;
    VERTEX3DCT(double ax, double ay, double az, COLORREF c, double au, double av)
        : x(ax), y(ay), z(az), color(c), u(au), v(av) {}
    // Sets position and texture coordinate; the colour keeps what it held.
    VERTEX3DCT &operator=(const VERTEX3DT &src)
    {
        x = src.x; y = src.y; z = src.z; u = src.u; v = src.v;
        return *this;
    }
    VERTEX3DCT &operator=(const VERTEX3DCT &) = default;
    void SetTexCoord(double au, double av) { u = au; v = av; }
};

inline VERTEX3DT::VERTEX3DT(const VERTEX3DCT &src) : x(src.x), y(src.y), z(src.z), u(src.u), v(src.v) {}
