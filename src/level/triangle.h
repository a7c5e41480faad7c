#pragma once

#include <array>

#include "math/vector3.h"

// One collision triangle of the level: three corners (owned by the level),
// the unit normal, and for each edge i a rigid frame in which the edge runs
// from the origin along +x to edgeEnd(i) = (L_i, 0, 0) and the triangle lies
// in y = 0 on the side z >= 0.
//   edge 0: corner 0 -> corner 2, +y is +normal
//   edge 1: corner 0 -> corner 1, +y is -normal
//   edge 2: corner 1 -> corner 2, +y is -normal
// The flat corners are the three corners in the frame of edge 0:
// A = (0, 0, 0), B = (Bx, 0, Bz) with Bz >= 0, C = (L_0, 0, 0).
//
// Everything is held by value (200 bytes, no heap object of its own), so a
// copy is a plain field copy that returns the same corner pointers and equal
// values. Nothing changes a triangle after construction. A frame keeps only
// its three rows with their translations: the bottom row of the matrix is
// always (0, 0, 0, 1), and a million triangles would spend 48 MB on it.
class Triangle {
public:
    // A local triangle to be assigned from a level triangle: normal (0, 0, 0),
    // no corners, not usable.
    Triangle();
    // With skipEdgeSetUp only the corners and the normal are set, and the
    // triangle is not usable for collision.
    Triangle(Vector3* corner0, Vector3* corner1, Vector3* corner2, bool skipEdgeSetUp);

    Vector3* vertex(int i) const { return vertices_[i]; }
    // normalize((corner 1 - corner 0) x (corner 2 - corner 0)); (0, 0, 0) for
    // a degenerate triangle.
    Vector3 normal() const { return {normal_[0], normal_[1], normal_[2]}; }
    Vector3 edgeEnd(int i) const { return {edgeLengths_[i], 0.0f, 0.0f}; }
    // The 4x4 matrix, column-major as OpenGL has it (element (row r, column
    // k) at 4k + r), that maps level coordinates into edge frame i.
    std::array<float, 16> edgeFrame(int i) const;
    // The same map as the three rows of a 3x4 matrix, one after the other:
    // frame coordinate r of p is rows[4r] p.x + rows[4r + 1] p.y +
    // rows[4r + 2] p.z + rows[4r + 3], the very numbers of edgeFrame(i).
    const float* edgeRows(int i) const { return edgeRows_[i]; }
    // Coordinate r (0 x, 1 y, 2 z) of p in edge frame i, from its row, in
    // the order of Vector3::transform.
    float frameCoordinate(int i, int r, const Vector3& p) const {
        const float* row = edgeRows_[i] + 4 * r;
        return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
    }
    Vector3 flatCorner(int i) const {
        switch (i) {
            case 0:
                return {0.0f, 0.0f, 0.0f};
            case 1:
                return {flatBx_, 0.0f, flatBz_};
            default:
                return {edgeLengths_[0], 0.0f, 0.0f};
        }
    }
    // False for a degenerate triangle (two equal corners, three on a line, or
    // none that a float can set up: see defect()):
    // it is drawn but never reaches the collision tests. Its frames, edge ends
    // and flat corners are all zero, so nothing non-finite leaves it.
    bool usable() const { return edgeLengths_[0] > 0.0f; }

    // Why a triangle made with its edge set-up is not usable, worked out
    // again from its corners; none when it is usable.
    enum class Defect {
        none,
        notFinite,         // a corner coordinate is not a finite number
        equalCorners,      // two corners are the same point
        onALine,           // the exact cross product of the sides is zero
        lostToRounding,    // rounding has lost it (sliverCrossError)
        tooSmall,          // its squares fall below the smallest normal float
        beyondFloatRange,  // an edge or a frame's position exceeds the largest float
    };
    Defect defect() const;

    // From this sine of the angle between the edges at corner 0 up, the
    // cross product of the sides is far larger than its rounding.
    static constexpr float collinearSine = 1e-6f;
    // Below it, a hair-thin triangle is kept when its float cross product
    // lies within this share of its length of the exact one: its normal is
    // then off by less than about 3.6 degrees, and mostly by far less.
    static constexpr float sliverCrossError = 1.0f / 16.0f;

private:
    bool allFinite() const;
    void clearEdgeData();
    // The set-up on the corners times shrink (1, or a power of two); false
    // when it leaves the triangle degenerate.
    bool setUp(bool skipEdgeSetUp, float shrink);
    // Scales the lengths and positions of a set-up made on scaled corners.
    void growBack(float grow);

    // No defaults here: each constructor writes every field once, so that a
    // million triangles made in fresh memory are not cleared first and then
    // written again.
    Vector3* vertices_[3];
    float normal_[3];
    // L_i; L_0 > 0 exactly when the edge data is set, which is what usable() tells.
    float edgeLengths_[3];
    // The flat corner B = (flatBx_, 0, flatBz_).
    float flatBx_;
    float flatBz_;
    float edgeRows_[3][12];
};
