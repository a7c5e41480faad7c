#include "physics/sweep.h"

#include <cmath>

#include "level/triangle.h"

namespace {

// The point in an edge frame given by its rows (Triangle::edgeRows): the
// operations of Vector3::transform in the same order.
inline Vector3 transformed(const Vector3& p, const float* rows) {
    return {rows[0] * p.x + rows[1] * p.y + rows[2] * p.z + rows[3],
            rows[4] * p.x + rows[5] * p.y + rows[6] * p.z + rows[7],
            rows[8] * p.x + rows[9] * p.y + rows[10] * p.z + rows[11]};
}

// The times of the tests alone, inlined into sweepTriangle.
inline float faceTime(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                      const Vector3& n, float epsilon) {
    const Vector3 motion = p1 - p0;
    // In the frame of edge 0 the triangle's plane is y = 0 and its front +y.
    const float* frame = triangle.edgeRows(0);
    const Vector3 from = transformed(p0, frame);
    const Vector3 to = transformed(p1, frame);

    if (from.y - radius < -epsilon) {
        return 1.0f;  // the sphere starts more than epsilon into or behind the plane
    }
    if (std::fabs(from.y - to.y) < epsilon) {
        return 1.0f;  // the motion runs parallel to the plane
    }
    const float t = (radius - from.y) / (to.y - from.y);
    if (t < 0.0f || t > 1.0f) {
        return 1.0f;
    }
    // The centre at contact; the contact point on the plane is (q.x, 0, q.z).
    const Vector3 q = from + (to - from) * t;

    // A = (0, 0, 0), B = (bx, 0, bz) with bz > 0, C = (cx, 0, 0). The slanted
    // sides are strict, the base A-C has epsilon of slack.
    const Vector3 b = triangle.flatCorner(1);
    const Vector3 c = triangle.flatCorner(2);
    if (b.x == 0.0f && q.x <= -epsilon) {
        return 1.0f;
    }
    if (b.x * q.z / b.z >= q.x) {
        return 1.0f;  // not strictly inside the line A-B
    }
    if (c.x + (q.z - c.z) * (b.x - c.x) / (b.z - c.z) <= q.x) {
        return 1.0f;  // not strictly inside the line B-C
    }
    if (q.z <= -epsilon) {
        return 1.0f;  // beyond the base A-C
    }
    if (q.z >= b.z) {
        return 1.0f;
    }
    if (motion.dot(n) > 0.0f) {
        return 1.0f;
    }
    return t;
}

inline float edgeTime(const Vector3& p0, const Vector3& p1, float radius, const Vector3& edgeEnd,
                      const float* edgeRows, const Vector3& n) {
    const Vector3 motion = p1 - p0;
    // In the edge frame the edge runs along +x from the origin, so the
    // cylinder about it is y^2 + z^2 = radius^2.
    const Vector3 from = transformed(p0, edgeRows);
    const Vector3 to = transformed(p1, edgeRows);
    const Vector3 d = to - from;
    const float a = d.y * d.y + d.z * d.z;
    const float b = 2.0f * (from.y * d.y + from.z * d.z);
    const float c = from.y * from.y + from.z * from.z - radius * radius;
    const float t = smallestRoot(a, b, c);
    if (t >= 1.0f) {
        return 1.0f;
    }
    const float x = from.x + t * d.x;
    if (x < 0.0f || x > edgeEnd.x) {
        return 1.0f;  // past an end; both ends belong to the edge
    }
    return motion.dot(n) < 0.0f ? t : 1.0f;
}

inline float pointTime(const Vector3& p0, const Vector3& p1, float radius, const Vector3& point,
                       const Vector3& n) {
    const Vector3 d = p1 - p0;
    const float a = d.dot(d);
    const float b = 2.0f * (p0 - point).dot(d);
    const float c = expandedDistanceSquared(p0, point) - radius * radius;
    const float t = smallestRoot(a, b, c);
    if (t == 1.0f) {
        return 1.0f;
    }
    return d.dot(n) < 0.0f ? t : 1.0f;
}

}  // namespace

SweepResult sweepFace(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                      const Vector3& n, float epsilon) {
    return {faceTime(p0, p1, radius, triangle, n, epsilon), n};
}

SweepResult sweepEdge(const Vector3& p0, const Vector3& p1, float radius, const Vector3& edgeEnd,
                      const float* edgeRows, const Vector3& n) {
    return {edgeTime(p0, p1, radius, edgeEnd, edgeRows, n), n};
}

SweepResult sweepPoint(const Vector3& p0, const Vector3& p1, float radius, const Vector3& point,
                       const Vector3& n) {
    return {pointTime(p0, p1, radius, point, n), n};
}

TriangleSweep sweepTriangle(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                            float epsilon) {
    TriangleSweep sweep{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, triangle.normal()};
    const Vector3& n = sweep.normal;
    // Each test asks for motion against the normal, the face test for none
    // along it, and works out that product the same way: a motion that
    // leaves the plane behind meets nothing here, and one along the plane
    // meets at most the face. So the tests that would give 1 are skipped.
    const float approach = (p1 - p0).dot(n);
    if (!(approach > 0.0f)) {
        sweep.times[0] = faceTime(p0, p1, radius, triangle, n, epsilon);
    }
    if (approach < 0.0f) {
        for (int e = 0; e < 3; ++e) {
            sweep.times[1 + 2 * e] = pointTime(p0, p1, radius, *triangle.vertex(e), n);
            sweep.times[2 + 2 * e] = edgeTime(p0, p1, radius, triangle.edgeEnd(e), triangle.edgeRows(e), n);
        }
    }
    return sweep;
}
