#include "level/triangle.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Vector3's cross product, the same arithmetic in the same order, but where
// the compiler sees it.
Vector3 crossOf(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

Triangle::Triangle() : vertices_{}, normal_{} { clearEdgeData(); }

Triangle::Triangle(Vector3* corner0, Vector3* corner1, Vector3* corner2, bool skipEdgeSetUp)
    : vertices_{corner0, corner1, corner2} {
    // The three edges as the frames take them (origin to end), and the cross
    // product of the two that leave corner 0: edge 1 is corner 1 - corner 0
    // and edge 0 is corner 2 - corner 0.
    const Vector3 edges[3] = {*corner2 - *corner0, *corner1 - *corner0, *corner2 - *corner1};
    const Vector3 cross = crossOf(edges[1], edges[0]);
    // The four square roots, and then the four reciprocals, are independent:
    // each group can go through the divider together.
    float squares[4];
    for (int i = 0; i < 3; ++i) {
        squares[i] = edges[i].x * edges[i].x + edges[i].y * edges[i].y + edges[i].z * edges[i].z;
    }
    squares[3] = cross.x * cross.x + cross.y * cross.y + cross.z * cross.z;
    float lengths[4];
    for (int i = 0; i < 4; ++i) {
        lengths[i] = std::sqrt(squares[i]);
    }
    // Written so that NaN and overflow also count as degenerate. A cross
    // product whose squared length is below the smallest normal float has
    // lost its direction to rounding (corners some 1e-19 apart, or closer).
    if (!(squares[3] >= std::numeric_limits<float>::min()) ||
        !(lengths[3] > collinearSine * lengths[1] * lengths[0])) {
        normal_[0] = normal_[1] = normal_[2] = 0.0f;
        clearEdgeData();
        return;
    }
    float reciprocals[4];
    for (int i = 0; i < 4; ++i) {
        reciprocals[i] = 1.0f / lengths[i];
    }
    const Vector3 n = cross * reciprocals[3];
    normal_[0] = n.x;
    normal_[1] = n.y;
    normal_[2] = n.z;
    if (skipEdgeSetUp) {
        clearEdgeData();
        return;
    }

    // Frame i has rows d, y = w x d and w, with d the unit direction of edge
    // i and w the unit direction from the edge's line towards the third
    // corner. y is `up` (the normal for edge 0, its opposite for edges 1 and
    // 2) made exactly perpendicular to d: in a thin triangle the rounding of
    // the normal is large next to the triangle's width, and without that step
    // the frame would not be rigid. w = d x y then completes the right-handed
    // frame, and it points to the third corner because `up` was chosen with
    // the winding of that edge.
    const Vector3 down = -n;
    const Vector3 d[3] = {edges[0] * reciprocals[0], edges[1] * reciprocals[1], edges[2] * reciprocals[2]};
    const Vector3 across[3] = {n - d[0] * n.dot(d[0]), down - d[1] * down.dot(d[1]),
                               down - d[2] * down.dot(d[2])};
    float acrossSquares[4];
    for (int i = 0; i < 3; ++i) {
        edgeLengths_[i] = lengths[i];
        acrossSquares[i] = across[i].x * across[i].x + across[i].y * across[i].y + across[i].z * across[i].z;
    }
    acrossSquares[3] = 1.0f;
    float acrossScales[4];
    for (int i = 0; i < 4; ++i) {
        acrossScales[i] = 1.0f / std::sqrt(acrossSquares[i]);
    }
    const Vector3* const origins[3] = {corner0, corner0, corner1};
    for (int i = 0; i < 3; ++i) {
        setUpEdgeFrame(i, *origins[i], d[i], across[i] * acrossScales[i]);
    }

    flatBx_ = edges[1].dot(d[0]);
    // Corner 1 lies on the +z side of edge 0 by construction; only rounding
    // of a very thin triangle could put it a hair below.
    const float* frame0 = edgeRows_[0];
    flatBz_ = std::fmax(edges[1].dot(Vector3(frame0[8], frame0[9], frame0[10])), 0.0f);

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

// Rows d, y, w = d x y, each with its translation -(row . origin).
void Triangle::setUpEdgeFrame(int i, const Vector3& origin, const Vector3& d, const Vector3& y) {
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
