#pragma once

#include <cmath>

// The generator works in double precision; the level file is written once,
// from coordinates rounded to a fixed grid (see Mesh).
struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point operator*(Point a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Point operator*(double s, Point a) { return a * s; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point cross(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Point a) { return std::sqrt(dot(a, a)); }
inline Point normalized(Point a) { return a * (1.0 / length(a)); }
inline Point lerp(Point a, Point b, double t) { return a + (b - a) * t; }

constexpr double pi = 3.14159265358979323846;
inline double radians(double degrees) { return degrees * pi / 180.0; }

// A point in the plane of a profile or a cross-section.
struct Point2 {
    double u = 0.0;
    double v = 0.0;
};

// A placement: local (a, b, c) maps to origin + a·u + b·v + c·w.
struct Frame {
    Point origin;
    Point u{1.0, 0.0, 0.0};
    Point v{0.0, 1.0, 0.0};
    Point w{0.0, 0.0, 1.0};

    Point at(double a, double b, double c) const { return origin + u * a + v * b + w * c; }
};

// Upright frame at origin, turned by yaw degrees about +y.
inline Frame uprightFrame(Point origin, double yawDegrees) {
    const double c = std::cos(radians(yawDegrees));
    const double s = std::sin(radians(yawDegrees));
    return {origin, {c, 0.0, -s}, {0.0, 1.0, 0.0}, {s, 0.0, c}};
}

// Frame whose v axis runs along the given direction (for lathes and bars).
inline Frame axisFrame(Point origin, Point axis) {
    const Point v = normalized(axis);
    const Point helper = std::fabs(v.y) < 0.9 ? Point{0.0, 1.0, 0.0} : Point{1.0, 0.0, 0.0};
    const Point u = normalized(cross(helper, v));
    const Point w = cross(u, v);
    return {origin, u, v, w};
}
