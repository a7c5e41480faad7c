#pragma once

#include <cmath>

#include "math/vector3.h"
#include "octree/sphere_motion.h"

class Triangle;

// The swept-sphere tests of one pass: a sphere's centre moves in a straight
// line from p0 to p1 (a SphereMotion's start and end), and each test gives
// the time in [0, 1] of its first
// contact. 1 is no contact, so a contact exactly at p1 counts as none.
// epsilon is the simulation's tolerance (PhysicsSettings::epsilon).

// Smallest root of a t^2 + b t + c in [0, 1] (both ends inclusive), else 1.
// The two roots are rounded to float before they are compared; no real root,
// or a = 0, gives 1.
// Inline, as the ball sweep below: the ball stage runs it for every ball
// near a pass.
inline float smallestRoot(float a, float b, float c);

// What one test found: the contact time, 1 for none, and the contact normal
// (only meaningful for a contact).
struct SweepResult {
    float time = 1.0f;
    Vector3 normal;

    bool hit() const { return time < 1.0f; }
};

// The face of the triangle: only a sphere that starts in front of the plane
// (by no more than epsilon inside it) and moves towards it, touching it
// strictly inside the triangle (the base A-C with epsilon of slack); border
// contacts are left to the edge and corner tests. n is the triangle's normal
// and the result's normal.
SweepResult sweepFace(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                      const Vector3& n, float epsilon);
// The cylinder of the given radius about an edge, both ends included. The
// edge frame comes as its rows (Triangle::edgeRows), and n is the normal of
// its triangle. A motion against n meets it with n as the result's normal;
// one along or away from n only with the centre at contact in front of the
// plane and closing in on the edge, and then the normal is the unit
// direction from the edge to that centre. A start inside the cylinder by
// less than epsilon that closes in on the edge meets it at once.
SweepResult sweepEdge(const Vector3& p0, const Vector3& p1, float radius, const Vector3& edgeEnd,
                      const float* edgeRows, const Vector3& n, float epsilon);
// The sphere of the given radius about a point, a corner of a triangle of
// normal n, by the same rules as the edge. A sphere that already overlaps
// the point by epsilon or more gets the time at which it would leave it,
// which meets it only against n; one inside by less that closes in meets it
// at once.
SweepResult sweepPoint(const Vector3& p0, const Vector3& p1, float radius, const Vector3& point,
                       const Vector3& n, float epsilon);
// Another ball that stands still at (cx, cy, cz): contact at the sum of the
// radii less epsilon, and only while the motion closes in on it. The normal
// is the unit direction from the other centre to the start, worked out only
// for a contact (not finite when the centres coincide, which gives no
// contact).
inline SweepResult sweepBall(const SphereMotion& motion, float cx, float cy, float cz, float otherRadius,
                             float epsilon);
inline SweepResult sweepBall(const SphereMotion& motion, const Vector3& centre, float otherRadius,
                             float epsilon) {
    return sweepBall(motion, centre.x, centre.y, centre.z, otherRadius, epsilon);
}

// The seven tests of one triangle in the order they are merged: the face,
// then for each edge e its first corner (vertex e) and the edge itself. A
// motion against the triangle's normal meets the face, its edges and its
// corners with that normal as the contact normal. A motion along or away
// from the normal meets no face, but it may still run into an edge or a
// corner with its centre on the front side of the plane (a ball rising
// into a floor's open edge): that contact counts, and its normal is the
// direction from the contact point to the centre at contact, so that the
// ball bounces off the edge rather than sinking past it. Behind the plane a
// ball still passes through.
struct TriangleSweep {
    static constexpr int tests = 7;
    float times[tests];
    Vector3 normal;
    // Bit k set when test k met an edge or a corner from the front side
    // while moving along or away from the normal; its contact normal is then
    // borderNormals[k] (written only for those tests).
    unsigned borderContacts;
    Vector3 borderNormals[tests];
    // Bit k set when test k found a contact (a time below 1), worked out
    // with the times.
    unsigned met;

    bool hit() const { return met != 0; }
    const Vector3& normalOf(int k) const { return (borderContacts >> k) & 1u ? borderNormals[k] : normal; }
};
TriangleSweep sweepTriangle(const SphereMotion& motion, const Triangle& triangle, float epsilon);
// The same, written into `out`: a caller that keeps the results (the repeat
// table of a pass) reads them back at once, and a copy of them just written
// would wait for the stores to land before it could load them whole.
void sweepTriangle(const SphereMotion& motion, const Triangle& triangle, float epsilon, TriangleSweep& out);

// The earliest contacts of a pass, merged one result after the other. A
// result within epsilon of a best time below 1 adds its normal to the sum
// without moving the best time; an earlier one replaces both. A result of 1
// or more (or NaN) is no contact and changes nothing.
struct EarliestContact {
    explicit EarliestContact(float epsilon) : epsilon(epsilon) {}

    inline void keep(float t, const Vector3& normal);
    void keep(const SweepResult& result) { keep(result.time, result.normal); }
    // The seven times of a triangle, in their order. A time of 1 or more
    // changes nothing, so only those of the tests that met are merged, one
    // or two of the seven where any meets at all.
    void keep(const TriangleSweep& sweep) {
        for (unsigned met = sweep.met; met != 0; met &= met - 1) {
            const int k = __builtin_ctz(met);
            keep(sweep.times[k], sweep.normalOf(k));
        }
    }
    bool hit() const { return time < 1.0f; }

    float epsilon;
    float time = 1.0f;
    Vector3 normalSum;
};

// |p - k|^2 expanded term by term, which rounds differently from the square
// of the difference; the ball and corner tests both work it out this way
// (the corner test takes the plain difference where the expanded sum would
// put a centre that is outside inside).
inline float expandedDistanceSquared(const Vector3& p, const Vector3& k) {
    return p.x * p.x + k.x * k.x - 2.0f * p.x * k.x + p.y * p.y + k.y * k.y - 2.0f * p.y * k.y + p.z * p.z +
           k.z * k.z - 2.0f * p.z * k.z;
}

inline float smallestRoot(float a, float b, float c) {
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f) {
        return 1.0f;
    }
    // Without relative motion the divisions below give infinities or NaN,
    // which fail every bound; say so plainly instead.
    if (a == 0.0f) {
        return 1.0f;
    }
    const float root = std::sqrt(d);
    const float r1 = (-b + root) / (2.0f * a);
    const float r2 = (-b - root) / (2.0f * a);
    const bool r1Inside = r1 >= 0.0f && r1 <= 1.0f;
    const bool r2Inside = r2 >= 0.0f && r2 <= 1.0f;
    if (r1Inside) {
        if (r2Inside) {
            return r1 < r2 ? r1 : r2;
        }
        return r1;
    }
    return r2Inside ? r2 : 1.0f;
}

// Always inlined: the ball stage runs it for every ball near a pass, dozens
// per pass where balls lie in heaps, and as a call its result goes through
// memory. A quarter of the instructions of 1000 balls over 240 frames of the
// shipped level were this call.
__attribute__((always_inline)) inline SweepResult sweepBall(const SphereMotion& motion, float cx, float cy,
                                                            float cz, float otherRadius, float epsilon) {
    // The corner test against the other centre at the sum of the radii, a
    // little short of it, term by term as sweepPoint works it out; the normal
    // is worked out only for a contact, the one case in which it is read.
    // Plain floats, not Vector3s (whose virtual destructor sends them through
    // memory): the motion's parts are the same for every ball of a pass, and
    // the ball stage's loop works them out once.
    const float x = motion.start.x;
    const float y = motion.start.y;
    const float z = motion.start.z;
    const float dx = motion.end.x - x;
    const float dy = motion.end.y - y;
    const float dz = motion.end.z - z;
    const float lengthSquared = dx * dx + dy * dy + dz * dz;
    const float b = 2.0f * ((x - cx) * dx + (y - cy) * dy + (z - cz) * dz);
    const float distanceSquared =
        x * x + cx * cx - 2.0f * x * cx + y * y + cy * cy - 2.0f * y * cy + z * z + cz * cz - 2.0f * z * cz;
    const float reach = motion.radius + otherRadius - epsilon;
    const float t = smallestRoot(lengthSquared, b, distanceSquared - reach * reach);
    if (t == 1.0f) {
        return {};
    }
    const float nx = x - cx;
    const float ny = y - cy;
    const float nz = z - cz;
    const float r = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
    const Vector3 normal(nx * r, ny * r, nz * r);
    // Only a motion that closes in on the other centre meets it.
    const bool closes = dx * normal.x + dy * normal.y + dz * normal.z < 0.0f;
    return {closes && t >= 0.0f && t < 1.0f ? t : 1.0f, normal};
}

inline void EarliestContact::keep(float t, const Vector3& normal) {
    // Only real contacts count: were a 1 allowed to join a best time just
    // below 1, every test that missed would add its normal to the sum.
    if (!(t < 1.0f)) {
        return;
    }
    if (std::fabs(t - time) < epsilon && time != 1.0f) {
        normalSum += normal;  // simultaneous: the best time stays, even if t is a little smaller
    } else if (t < time) {
        time = t;
        normalSum = normal;
    }
}
