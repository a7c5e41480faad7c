#include "physics/sweep.h"

#include <cmath>

#include "level/triangle.h"
#include "math/lanes.h"

namespace {

// The point in an edge frame given by its rows (Triangle::edgeRows): the
// operations of Vector3::transform in the same order.
inline Vector3 transformed(const Vector3& p, const float* rows) {
    return {rows[0] * p.x + rows[1] * p.y + rows[2] * p.z + rows[3],
            rows[4] * p.x + rows[5] * p.y + rows[6] * p.z + rows[7],
            rows[8] * p.x + rows[9] * p.y + rows[10] * p.z + rows[11]};
}

// The times of the tests alone. The face test is also the one that
// sweepTriangle runs; the edge and corner tests are its plain route, which
// the lanes below repeat for three edges and three corners at once. This
// one leaves the direction of the motion to its callers: faceTime, and
// sweepTriangle, which has already worked out the motion along the normal.
inline float faceTimeInFrame(float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                             float radius, const Triangle& triangle, float epsilon) {
    // In the frame of edge 0 the triangle's plane is y = 0 and its front +y.
    if (fromY - radius < -epsilon) {
        return 1.0f;  // the sphere starts more than epsilon into or behind the plane
    }
    if (std::fabs(fromY - toY) < epsilon) {
        return 1.0f;  // the motion runs parallel to the plane
    }
    // A sphere that starts within epsilon of sinking into the plane and goes
    // farther in touches at once, not at the height R it has passed.
    const float t = fromY < radius && toY < fromY ? 0.0f : (radius - fromY) / (toY - fromY);
    if (t < 0.0f || t > 1.0f) {
        return 1.0f;
    }
    // The centre at contact; the contact point on the plane is (qx, 0, qz).
    const float qx = fromX + (toX - fromX) * t;
    const float qz = fromZ + (toZ - fromZ) * t;

    // A = (0, 0, 0), B = (bx, 0, bz) with bz > 0, C = (cx, 0, 0). The slanted
    // sides are strict, the base A-C has epsilon of slack.
    const Vector3 b = triangle.flatCorner(1);
    const Vector3 c = triangle.flatCorner(2);
    if (b.x == 0.0f && qx <= -epsilon) {
        return 1.0f;
    }
    if (b.x * qz / b.z >= qx) {
        return 1.0f;  // not strictly inside the line A-B
    }
    if (c.x + (qz - c.z) * (b.x - c.x) / (b.z - c.z) <= qx) {
        return 1.0f;  // not strictly inside the line B-C
    }
    if (qz <= -epsilon) {
        return 1.0f;  // beyond the base A-C
    }
    if (qz < 0.0f && !(qx >= 0.0f && qx <= c.x)) {
        // In the base's slack but past one of its ends: on a sliver the
        // slanted sides meet the slack far beyond its corner (about
        // epsilon times length over width), where the corner and edge tests
        // answer instead.
        return 1.0f;
    }
    if (qz >= b.z) {
        return 1.0f;
    }
    return t;
}

// The same from the two points, whose frame coordinates it works out.
inline float faceTimeAnyDirection(const Vector3& p0, const Vector3& p1, float radius,
                                  const Triangle& triangle, float epsilon) {
    return faceTimeInFrame(triangle.frameCoordinate(0, 0, p0), triangle.frameCoordinate(0, 1, p0),
                           triangle.frameCoordinate(0, 2, p0), triangle.frameCoordinate(0, 0, p1),
                           triangle.frameCoordinate(0, 1, p1), triangle.frameCoordinate(0, 2, p1), radius,
                           triangle, epsilon);
}

inline float faceTime(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                      const Vector3& n, float epsilon) {
    if ((p1 - p0).dot(n) > 0.0f) {
        return 1.0f;
    }
    return faceTimeAnyDirection(p0, p1, radius, triangle, epsilon);
}

// The edge and corner times up to the direction of the motion, which the
// callers judge: against the normal the seed's rule, along or away from it
// the front side.
// A start inside the cylinder or sphere by less than epsilon (its distance
// term c above -2 radius epsilon) that closes in (b below 0) touches at once:
// the time it would leave lies ahead, and with it the sphere would go on
// into the level's solid. Deeper starts keep the time they would leave.
inline bool closesInFromJustInside(float b, float c, float radius, float epsilon) {
    return c < 0.0f && c > -2.0f * radius * epsilon && b < 0.0f;
}

inline LaneMask closesInFromJustInside(Lanes b, Lanes c, float radius, float epsilon) {
    const Lanes zero = splat(0.0f);
    return (c < zero) & (c > splat(-2.0f * radius * epsilon)) & (b < zero);
}

inline float edgeTime(const Vector3& p0, const Vector3& p1, float radius, const Vector3& edgeEnd,
                      const float* edgeRows, float epsilon) {
    // In the edge frame the edge runs along +x from the origin, so the
    // cylinder about it is y^2 + z^2 = radius^2.
    const Vector3 from = transformed(p0, edgeRows);
    const Vector3 to = transformed(p1, edgeRows);
    const Vector3 d = to - from;
    const float a = d.y * d.y + d.z * d.z;
    const float b = 2.0f * (from.y * d.y + from.z * d.z);
    const float c = from.y * from.y + from.z * from.z - radius * radius;
    const float t = closesInFromJustInside(b, c, radius, epsilon) ? 0.0f : smallestRoot(a, b, c);
    if (t >= 1.0f) {
        return 1.0f;
    }
    const float x = from.x + t * d.x;
    if (x < 0.0f || x > edgeEnd.x) {
        return 1.0f;  // past an end; both ends belong to the edge
    }
    return t;
}

// Whether a contact at time t with the edge of these frame rows, met by a
// motion along or away from the normal n, counts: the centre at contact lies
// in front of the plane and moves towards the edge. Then `normal` is the
// unit direction from the edge to the centre at contact. The frame is rigid
// (its rows are its axes in level coordinates), so that direction is the
// centre's frame y and z on the axes of y and z.
inline bool edgeFromFront(const Vector3& p0, const Vector3& p1, float t, const float* rows, const Vector3& n,
                          Vector3& normal) {
    const Vector3 from = transformed(p0, rows);
    const Vector3 to = transformed(p1, rows);
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    const float y = from.y + t * dy;
    const float z = from.z + t * dz;
    if (!(dy * y + dz * z < 0.0f)) {
        return false;  // the centre does not close in on the edge
    }
    const Vector3 away(rows[4] * y + rows[8] * z, rows[5] * y + rows[9] * z, rows[6] * y + rows[10] * z);
    if (!(away.dot(n) > 0.0f)) {
        return false;  // behind the plane, where a ball passes through
    }
    normal = away;
    normal.normalize();
    return true;
}

// The same for a corner at `point`.
inline bool cornerFromFront(const Vector3& p0, const Vector3& motion, float t, const Vector3& point,
                            const Vector3& n, Vector3& normal) {
    const Vector3 away = (p0 + motion * t) - point;
    if (!(away.dot(n) > 0.0f) || !(motion.dot(away) < 0.0f)) {
        return false;
    }
    normal = away;
    normal.normalize();
    return true;
}

// The corner's distance term: |p0 - point|^2 - radius^2 expanded, except
// where the expanded sum, which loses the last bits of a small distance far
// from the origin, puts a centre inside the corner that the plain
// difference puts outside. There the corner would not stop the ball and the
// push-out, which measures the plain difference, would not move it: it
// sank into the level. The plain difference holds then.
inline float cornerDistanceTerm(const Vector3& p0, const Vector3& point, float radius) {
    const float radiusSquared = radius * radius;
    const float expanded = expandedDistanceSquared(p0, point) - radiusSquared;
    const Vector3 from = p0 - point;
    const float plain = from.x * from.x + from.y * from.y + from.z * from.z - radiusSquared;
    return expanded < 0.0f && plain >= 0.0f ? plain : expanded;
}

inline float pointTime(const Vector3& p0, const Vector3& p1, float radius, const Vector3& point,
                       float epsilon) {
    const Vector3 d = p1 - p0;
    const float a = d.dot(d);
    const float b = 2.0f * (p0 - point).dot(d);
    const float c = cornerDistanceTerm(p0, point, radius);
    return closesInFromJustInside(b, c, radius, epsilon) ? 0.0f : smallestRoot(a, b, c);
}

// Bits 0, 1 and 2 of a lane mask's bits moved to bits 0, 2 and 4: the
// places of the three corners (or edges) among a triangle's seven tests,
// less the first.
inline unsigned spreadLanes(unsigned bits) { return (bits & 1u) | ((bits & 2u) << 1) | ((bits & 4u) << 2); }

// smallestRoot in each lane, bit for bit: the same operations, and the
// choices made by selecting instead of branching. The square roots and
// divisions are made even when only some lanes need them: a branch that
// leaves them out goes either way from one triangle to the next, and its
// mispredictions cost more than the divider. Only when no lane has a real
// root (or every lane lacks motion), which is most corners of a triangle
// that a ball passes beside, all of them give 1 and none is made.
inline Lanes smallestRoots(Lanes a, Lanes b, Lanes c) {
    const Lanes zero = splat(0.0f);
    const Lanes one = splat(1.0f);
    const Lanes d = b * b - splat(4.0f) * a * c;
    const LaneMask none = (d < zero) | (a == zero);
    if (laneBits(none) == allLaneBits) {
        return one;
    }
    const Lanes root = squareRoot(d);
    const Lanes twoA = splat(2.0f) * a;
    const Lanes r1 = (negated(b) + root) / twoA;
    const Lanes r2 = (negated(b) - root) / twoA;
    const LaneMask r1Inside = (r1 >= zero) & (r1 <= one);
    const LaneMask r2Inside = (r2 >= zero) & (r2 <= one);
    const Lanes smaller = select(r1 < r2, r1, r2);
    const Lanes found = select(r1Inside, select(r2Inside, smaller, r1), select(r2Inside, r2, one));
    return select(none, one, found);
}

// pointTime for the three corners of the triangle, lane e for corner e, up
// to its last step: motion is p1 - p0, and whether it runs against the
// normal is left to the caller. The fourth lane has no motion and gives 1.
inline Lanes cornerTimes(const Vector3& p0, const Vector3& motion, float radius, const Triangle& triangle,
                         float epsilon) {
    const Vector3& k0 = *triangle.vertex(0);
    const Vector3& k1 = *triangle.vertex(1);
    const Vector3& k2 = *triangle.vertex(2);
    const Lanes kx = lanes(k0.x, k1.x, k2.x, 0.0f);
    const Lanes ky = lanes(k0.y, k1.y, k2.y, 0.0f);
    const Lanes kz = lanes(k0.z, k1.z, k2.z, 0.0f);
    const Lanes px = splat(p0.x);
    const Lanes py = splat(p0.y);
    const Lanes pz = splat(p0.z);
    const Lanes dx = splat(motion.x);
    const Lanes dy = splat(motion.y);
    const Lanes dz = splat(motion.z);
    const Lanes two = splat(2.0f);
    const float lengthSquared = motion.dot(motion);
    const Lanes a = lanes(lengthSquared, lengthSquared, lengthSquared, 0.0f);
    const Lanes b = two * ((px - kx) * dx + (py - ky) * dy + (pz - kz) * dz);
    // cornerDistanceTerm, term by term.
    // The plain difference is asked only where the expanded sum puts a
    // centre inside, which few corners of a pass do.
    const Lanes radiusSquared = splat(radius * radius);
    const Lanes expanded = px * px + kx * kx - two * px * kx + py * py + ky * ky - two * py * ky + pz * pz +
                           kz * kz - two * pz * kz - radiusSquared;
    const LaneMask inside = expanded < splat(0.0f);
    if (!any(inside)) {
        return smallestRoots(a, b, expanded);
    }
    const Lanes fromX = px - kx;
    const Lanes fromY = py - ky;
    const Lanes fromZ = pz - kz;
    const Lanes plain = fromX * fromX + fromY * fromY + fromZ * fromZ - radiusSquared;
    const Lanes c = select(inside & (plain >= splat(0.0f)), plain, expanded);
    return select(closesInFromJustInside(b, c, radius, epsilon), splat(0.0f), smallestRoots(a, b, c));
}

// Coordinate r of p in the three edge frames, lane e for frame e: the rows
// of the frames turned into columns, so that each lane adds up as
// Triangle::frameCoordinate does.
struct FrameRowLanes {
    Lanes x;
    Lanes y;
    Lanes z;
    Lanes translation;

    FrameRowLanes(const Triangle& triangle, int r)
        : x(loadLanes(triangle.edgeRows(0) + 4 * r)),
          y(loadLanes(triangle.edgeRows(1) + 4 * r)),
          z(loadLanes(triangle.edgeRows(2) + 4 * r)),
          translation(splat(0.0f)) {
        transpose(x, y, z, translation);
    }
    Lanes of(const Vector3& p) const {
        return x * splat(p.x) + y * splat(p.y) + z * splat(p.z) + translation;
    }
};

// The three coordinates of a point in the three edge frames, lane e for
// frame e.
struct FramePoint {
    Lanes x;
    Lanes y;
    Lanes z;
};

// The rows of the three edge frames turned into columns.
struct EdgeFrameLanes {
    FrameRowLanes rowX;
    FrameRowLanes rowY;
    FrameRowLanes rowZ;

    explicit EdgeFrameLanes(const Triangle& triangle)
        : rowX(triangle, 0), rowY(triangle, 1), rowZ(triangle, 2) {}
    FramePoint of(const Vector3& p) const { return {rowX.of(p), rowY.of(p), rowZ.of(p)}; }
};

// edgeTime for the three edges, lane e for edge e, up to its last step,
// from the motion's ends in the edge frames: whether the motion runs
// against the normal is left to the caller. The fourth lane has an empty
// frame, no motion, and gives 1.
inline Lanes edgeTimes(const FramePoint& from, const FramePoint& to, float radius, const Triangle& triangle,
                       float epsilon) {
    const Lanes dy = to.y - from.y;
    const Lanes dz = to.z - from.z;
    const Lanes a = dy * dy + dz * dz;
    const Lanes b = splat(2.0f) * (from.y * dy + from.z * dz);
    const Lanes c = from.y * from.y + from.z * from.z - splat(radius * radius);
    const Lanes t =
        select(closesInFromJustInside(b, c, radius, epsilon), splat(0.0f), smallestRoots(a, b, c));
    const Lanes one = splat(1.0f);
    const LaneMask root = t < one;
    // Where no cylinder is met, where along the edges does not matter.
    if (!any(root)) {
        return one;
    }
    // Where along the edge the contact lies; both ends belong to the edge,
    // and a NaN is kept, as the plain test's two comparisons have it.
    const Lanes x = from.x + t * (to.x - from.x);
    const Lanes length = lanes(triangle.edgeEnd(0).x, triangle.edgeEnd(1).x, triangle.edgeEnd(2).x, 0.0f);
    const LaneMask onEdge = ~(x < splat(0.0f)) & ~(x > length);
    return select(root & onEdge, t, one);
}

inline Lanes edgeTimes(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                       float epsilon) {
    const EdgeFrameLanes frames(triangle);
    return edgeTimes(frames.of(p0), frames.of(p1), radius, triangle, epsilon);
}

// The edge and corner times of a motion along or away from the normal
// (approach >= 0), of which only those count whose centre at contact lies
// on the front side of the plane and moves towards the contact point. The
// tests against the normal leave such a motion out: a ball rising beside a
// floor's open edge would go into the floor through its edge.
void borderTimesFromFront(const Vector3& p0, const Vector3& p1, const Vector3& motion, float approach,
                          float radius, const Triangle& triangle, float epsilon, TriangleSweep& sweep) {
    const Vector3& n = sweep.normal;
    // Moving away from the plane, a centre at the radius or farther in front
    // of it stays as far from every point of the triangle; one that is still
    // behind the plane at the end of the motion was behind it all along.
    const float height = (p0 - *triangle.vertex(0)).dot(n);
    if (!(height < radius) || !(height + approach > 0.0f)) {
        return;
    }
    const Lanes cornerLanes = cornerTimes(p0, motion, radius, triangle, epsilon);
    const Lanes edgeLanes = edgeTimes(p0, p1, radius, triangle, epsilon);
    const Lanes one = splat(1.0f);
    if (!any((cornerLanes < one) | (edgeLanes < one))) {
        return;
    }
    float corners[4];
    float edges[4];
    storeLanes(cornerLanes, corners);
    storeLanes(edgeLanes, edges);
    for (int e = 0; e < 3; ++e) {
        const int corner = 1 + 2 * e;
        if (corners[e] < 1.0f &&
            cornerFromFront(p0, motion, corners[e], *triangle.vertex(e), n, sweep.borderNormals[corner])) {
            sweep.times[corner] = corners[e];
            sweep.borderContacts |= 1u << corner;
        }
        const int edge = 2 + 2 * e;
        if (edges[e] < 1.0f &&
            edgeFromFront(p0, p1, edges[e], triangle.edgeRows(e), n, sweep.borderNormals[edge])) {
            sweep.times[edge] = edges[e];
            sweep.borderContacts |= 1u << edge;
        }
    }
    sweep.met |= sweep.borderContacts;
}

}  // namespace

SweepResult sweepFace(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                      const Vector3& n, float epsilon) {
    return {faceTime(p0, p1, radius, triangle, n, epsilon), n};
}

SweepResult sweepEdge(const Vector3& p0, const Vector3& p1, float radius, const Vector3& edgeEnd,
                      const float* edgeRows, const Vector3& n, float epsilon) {
    const float t = edgeTime(p0, p1, radius, edgeEnd, edgeRows, epsilon);
    if (!(t < 1.0f)) {
        return {1.0f, n};
    }
    if ((p1 - p0).dot(n) < 0.0f) {
        return {t, n};
    }
    Vector3 normal;
    if (edgeFromFront(p0, p1, t, edgeRows, n, normal)) {
        return {t, normal};
    }
    return {1.0f, n};
}

SweepResult sweepPoint(const Vector3& p0, const Vector3& p1, float radius, const Vector3& point,
                       const Vector3& n, float epsilon) {
    const float t = pointTime(p0, p1, radius, point, epsilon);
    if (t == 1.0f) {
        return {1.0f, n};
    }
    const Vector3 motion = p1 - p0;
    if (motion.dot(n) < 0.0f) {
        return {t, n};
    }
    Vector3 normal;
    if (cornerFromFront(p0, motion, t, point, n, normal)) {
        return {t, normal};
    }
    return {1.0f, n};
}

TriangleSweep sweepTriangle(const SphereMotion& motion, const Triangle& triangle, float epsilon) {
    TriangleSweep sweep;
    sweepTriangle(motion, triangle, epsilon, sweep);
    return sweep;
}

void sweepTriangle(const SphereMotion& sphere, const Triangle& triangle, float epsilon,
                   TriangleSweep& sweep) {
    const Vector3& p0 = sphere.start;
    const Vector3& p1 = sphere.end;
    const float radius = sphere.radius;
    sweep.normal = triangle.normal();
    sweep.borderContacts = 0;
    const Vector3& n = sweep.normal;
    // Each test asks for motion against the normal, the face test for none
    // along it, and works out that very product, (p1 - p0) . n: a motion
    // that leaves the plane behind meets nothing here, and one along the
    // plane meets at most the face. So the tests that would give 1 are
    // skipped, and the face, the corners and the edges need not ask again.
    const Vector3 motion = p1 - p0;
    const float approach = motion.dot(n);
    if (approach < 0.0f) {
        // The face test reads the ends in the frame of edge 0: the first
        // lanes of the edge test's, which add up as frameCoordinate does.
        const EdgeFrameLanes frames(triangle);
        const FramePoint from = frames.of(p0);
        const FramePoint to = frames.of(p1);
        sweep.times[0] = faceTimeInFrame(lane(from.x, 0), lane(from.y, 0), lane(from.z, 0), lane(to.x, 0),
                                         lane(to.y, 0), lane(to.z, 0), radius, triangle, epsilon);
        // The fourth lanes give 1, so they add nothing to met: of corner
        // e's lanes bit e goes to test 1 + 2e, of edge e's to 2 + 2e.
        const Lanes cornerLanes = cornerTimes(p0, motion, radius, triangle, epsilon);
        const Lanes edgeLanes = edgeTimes(from, to, radius, triangle, epsilon);
        const Lanes one = splat(1.0f);
        sweep.met = (sweep.times[0] < 1.0f ? 1u : 0u) | (spreadLanes(laneBits(cornerLanes < one)) << 1) |
                    (spreadLanes(laneBits(edgeLanes < one)) << 2);
        float corners[4];
        float edges[4];
        storeLanes(cornerLanes, corners);
        storeLanes(edgeLanes, edges);
        for (int e = 0; e < 3; ++e) {
            sweep.times[1 + 2 * e] = corners[e];
            sweep.times[2 + 2 * e] = edges[e];
        }
        return;
    }
    // Along the plane (or a product that is not a number) the face may still
    // be met; away from it, not.
    sweep.times[0] = approach > 0.0f ? 1.0f : faceTimeAnyDirection(p0, p1, radius, triangle, epsilon);
    for (int k = 1; k < TriangleSweep::tests; ++k) {
        sweep.times[k] = 1.0f;
    }
    sweep.met = sweep.times[0] < 1.0f ? 1u : 0u;
    borderTimesFromFront(p0, p1, motion, approach, radius, triangle, epsilon, sweep);
}
