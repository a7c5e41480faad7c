#pragma once

#include "math/vector3.h"

class Triangle;

// The swept-sphere tests of one pass: a sphere's centre moves in a straight
// line from p0 to p1, and each test gives the time in [0, 1] of its first
// contact. 1 is no contact, so a contact exactly at p1 counts as none.
// epsilon is the simulation's tolerance (PhysicsSettings::epsilon).

// Smallest root of a t^2 + b t + c in [0, 1] (both ends inclusive), else 1.
// The two roots are rounded to float before they are compared; no real root,
// or a = 0, gives 1.
float smallestRoot(float a, float b, float c);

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
// The cylinder of the given radius about an edge, both ends included; only
// motion against n counts. The edge frame comes as its rows
// (Triangle::edgeRows). n is the result's normal.
SweepResult sweepEdge(const Vector3& p0, const Vector3& p1, float radius, const Vector3& edgeEnd,
                      const float* edgeRows, const Vector3& n);
// The sphere of the given radius about a point; only motion against n counts.
// A sphere that already overlaps the point gets the time at which it would
// leave it. n is the result's normal.
SweepResult sweepPoint(const Vector3& p0, const Vector3& p1, float radius, const Vector3& point,
                       const Vector3& n);
// Another ball that stands still at centre: contact at the sum of the radii
// less epsilon, and only while the motion closes in on it. The normal is the
// unit direction from the other centre to p0, worked out only for a contact
// (not finite when the centres coincide, which gives no contact).
SweepResult sweepBall(const Vector3& p0, const Vector3& p1, float radius, const Vector3& centre,
                      float otherRadius, float epsilon);

// The seven tests of one triangle in the order they are merged: the face,
// then for each edge e its first corner (vertex e) and the edge itself. All
// seven share the triangle's normal as the contact normal, be the contact
// with the face, an edge or a corner.
struct TriangleSweep {
    static constexpr int tests = 7;
    float times[tests];
    Vector3 normal;

    // Whether any of the seven found a contact.
    bool hit() const;
};
TriangleSweep sweepTriangle(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                            float epsilon);

// The earliest contacts of a pass, merged one result after the other. A
// result within epsilon of a best time below 1 adds its normal to the sum
// without moving the best time; an earlier one replaces both. A result of 1
// or more (or NaN) is no contact and changes nothing.
struct EarliestContact {
    explicit EarliestContact(float epsilon) : epsilon(epsilon) {}

    void keep(float t, const Vector3& normal);
    void keep(const SweepResult& result) { keep(result.time, result.normal); }
    // The seven times of a triangle, in their order.
    void keep(const TriangleSweep& sweep);
    bool hit() const { return time < 1.0f; }

    float epsilon;
    float time = 1.0f;
    Vector3 normalSum;
};
