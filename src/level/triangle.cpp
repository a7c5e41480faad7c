#include "level/triangle.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Vector3's cross product, length and normalisation, the same arithmetic in
// the same order, but where the compiler sees it: the square roots and
// divisions of the three frames can then overlap instead of waiting on calls.
Vector3 crossOf(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float lengthOf(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector3 unitOf(const Vector3& v) {
    const float r = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * r, v.y * r, v.z * r};
}

}  // namespace

Triangle::Triangle() = default;

Triangle::Triangle(Vector3* corner0, Vector3* corner1, Vector3* corner2, bool skipEdgeSetUp)
    : vertices_{corner0, corner1, corner2} {
    const Vector3 side1 = *corner1 - *corner0;
    const Vector3 side2 = *corner2 - *corner0;
    const Vector3 cross = crossOf(side1, side2);
    // Written so that NaN and overflow also count as degenerate. A cross
    // product whose squared length is below the smallest normal float has
    // lost its direction to rounding (corners some 1e-19 apart, or closer).
    const float crossSquared = cross.x * cross.x + cross.y * cross.y + cross.z * cross.z;
    if (!(crossSquared >= std::numeric_limits<float>::min()) ||
        !(std::sqrt(crossSquared) > collinearSine * lengthOf(side1) * lengthOf(side2))) {
        return;
    }
    const Vector3 n = unitOf(cross);
    normal_[0] = n.x;
    normal_[1] = n.y;
    normal_[2] = n.z;
    if (skipEdgeSetUp) {
        return;
    }

    setUpEdgeFrame(0, *corner0, *corner2, n);
    setUpEdgeFrame(1, *corner0, *corner1, -n);
    setUpEdgeFrame(2, *corner1, *corner2, -n);

    const float* frame0 = edgeRows_[0];
    const Vector3 d(frame0[0], frame0[1], frame0[2]);
    const Vector3 w(frame0[8], frame0[9], frame0[10]);
    flatBx_ = side1.dot(d);
    // Corner 1 lies on the +z side of edge 0 by construction; only rounding
    // of a very thin triangle could put it a hair below.
    flatBz_ = std::fmax(side1.dot(w), 0.0f);

    if (!allFinite()) {
        clearEdgeData();
        normal_[0] = normal_[1] = normal_[2] = 0.0f;
    }
}

Vector3 Triangle::flatCorner(int i) const {
    switch (i) {
        case 0:
            return {0.0f, 0.0f, 0.0f};
        case 1:
            return {flatBx_, 0.0f, flatBz_};
        default:
            return {edgeLengths_[0], 0.0f, 0.0f};
    }
}

// Rows d, w x d, w and the translation -(rows . origin), with d the unit edge
// direction and w the unit direction from the edge's line towards the third
// corner. The +y row is `up` (the normal, or its opposite) made exactly
// perpendicular to d: in a thin triangle the rounding of the normal is large
// next to the triangle's width, and without that step the frame would not be
// rigid. w = d x y then completes the right-handed frame, and it points to the
// third corner because `up` was chosen with the winding of that edge.
void Triangle::setUpEdgeFrame(int i, const Vector3& origin, const Vector3& end, const Vector3& up) {
    const Vector3 edge = end - origin;
    edgeLengths_[i] = lengthOf(edge);
    const Vector3 d = unitOf(edge);
    const Vector3 y = unitOf(up - d * up.dot(d));
    const Vector3 w = crossOf(d, y);

    float* rows = edgeRows_[i];
    const Vector3* axes[3] = {&d, &y, &w};
    for (int r = 0; r < 3; ++r) {
        rows[4 * r] = axes[r]->x;
        rows[4 * r + 1] = axes[r]->y;
        rows[4 * r + 2] = axes[r]->z;
        rows[4 * r + 3] = -axes[r]->dot(origin);
    }
}

std::array<float, 16> Triangle::edgeFrame(int i) const {
    const float* rows = edgeRows_[i];
    std::array<float, 16> m{};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 4; ++k) {
            m[4 * k + r] = rows[4 * r + k];
        }
    }
    m[15] = 1.0f;
    return m;
}

bool Triangle::allFinite() const {
    // A float is an infinity or a NaN when its exponent bits are all ones;
    // adding one to that field then carries into the sign bit. The bits of
    // every value are or-ed together, which needs no test per value.
    std::uint32_t carried = 0;
    const auto gather = [&carried](const float* values, int count) {
        for (int i = 0; i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &values[i], sizeof bits);
            carried |= (bits & 0x7f800000u) + 0x00800000u;
        }
    };
    gather(&edgeRows_[0][0], 3 * 12);
    gather(normal_, 3);
    gather(edgeLengths_, 3);
    gather(&flatBx_, 1);
    gather(&flatBz_, 1);
    return (carried & 0x80000000u) == 0 && edgeLengths_[0] > 0.0f && edgeLengths_[1] > 0.0f &&
           edgeLengths_[2] > 0.0f;
}

void Triangle::clearEdgeData() {
    for (auto& rows : edgeRows_) {
        for (float& value : rows) {
            value = 0.0f;
        }
    }
    for (float& length : edgeLengths_) {
        length = 0.0f;
    }
    flatBx_ = 0.0f;
    flatBz_ = 0.0f;
}
