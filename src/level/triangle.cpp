#include "level/triangle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "math/byte_lanes.h"
#include "math/lanes.h"

namespace {

// Lane i of x, y, z and t to out[stride i] .. out[stride i + 3], for i = 0, 1, 2.
void storeRows(Lanes x, Lanes y, Lanes z, Lanes t, float* out, int stride) {
    transpose(x, y, z, t);
    storeLanes(x, out);
    storeLanes(y, out + stride);
    storeLanes(z, out + 2 * stride);
}

// Vector3's cross product, the same arithmetic in the same order.
Vector3 crossOf(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Up to this size of coordinate the sides are at most 2^30 long, the cross
// product's squares at most 3 * 2^122, and nothing in the set-up overflows.
constexpr float largestUnscaledCoordinate = 536870912.0f;  // 2^29
// The largest power of two that a float holds with room: the factor that
// brings the corners back may be as large as this.
constexpr int largestScaleExponent = 126;

// 1 for corners no larger than largestUnscaledCoordinate (and for corners
// that are not finite, which come out degenerate anyway); for larger ones the
// power of two that brings the largest coordinate below 1. A power of two
// scales a float without rounding, so the scaled set-up gives the unit
// vectors of the plain one, bit for bit, wherever the plain one does not
// overflow.
float shrinkFactor(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    // Plain comparisons: a NaN may be passed over, but then it makes the
    // triangle degenerate whatever the factor.
    const float largest = std::max(
        std::max(
            std::max(std::max(std::fabs(c0.x), std::fabs(c0.y)), std::max(std::fabs(c0.z), std::fabs(c1.x))),
            std::max(std::max(std::fabs(c1.y), std::fabs(c1.z)), std::max(std::fabs(c2.x), std::fabs(c2.y)))),
        std::fabs(c2.z));
    if (!(largest > largestUnscaledCoordinate) || !std::isfinite(largest)) {
        return 1.0f;
    }
    int exponent = 0;
    std::frexp(largest, &exponent);  // largest < 2^exponent
    return std::ldexp(1.0f, -std::min(exponent, largestScaleExponent));
}

// The cross product of the sides corner 1 - corner 0 and corner 2 - corner 0
// in double: a float's difference and product are exact there (or all but,
// for coordinates of very different sizes), so this is the cross product of
// the corners as they are, zero exactly when they lie on a line.
void exactCross(const Vector3& c0, const Vector3& c1, const Vector3& c2, double out[3]) {
    const double a[3] = {double(c1.x) - c0.x, double(c1.y) - c0.y, double(c1.z) - c0.z};
    const double b[3] = {double(c2.x) - c0.x, double(c2.y) - c0.y, double(c2.z) - c0.z};
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// True when the float cross product lies within sliverCrossError of its
// length of the exact one, which corners on a line (exact cross product
// zero) never do. Apart, for the few triangles that need it.
bool closeToExactCross(const Vector3& c0, const Vector3& c1, const Vector3& c2, const Vector3& cross) {
    double exact[3];
    exactCross(c0, c1, c2, exact);
    const double exactSquared = exact[0] * exact[0] + exact[1] * exact[1] + exact[2] * exact[2];
    const double error[3] = {cross.x - exact[0], cross.y - exact[1], cross.z - exact[2]};
    const double errorSquared = error[0] * error[0] + error[1] * error[1] + error[2] * error[2];
    const double share = Triangle::sliverCrossError;
    return exactSquared > 0.0 && errorSquared <= share * share * exactSquared;
}

// True when the float cross product of the corners' sides, whose squared
// length is crossSquared, gives the triangle's direction. Its squared length
// must be a normal float: below that (corners some 1e-19 apart or closer)
// normalising it is not exact enough. Then, quickly, a sine of the angle at
// corner 0 of collinearSine or more keeps the cross product far above its
// rounding. Below that sine lie the hair-thin triangles, kept when their
// cross product is close to the exact one. Written so that NaN and overflow
// fail.
inline bool crossIsSound(const Vector3& c0, const Vector3& c1, const Vector3& c2, const Vector3& cross,
                         float crossSquared, float crossLength, float length1, float length2) {
    return crossSquared >= std::numeric_limits<float>::min() &&
           (crossLength > Triangle::collinearSine * length1 * length2 ||
            closeToExactCross(c0, c1, c2, cross));
}

}  // namespace

Triangle::Triangle() : vertices_{}, normal_{} { clearEdgeData(); }

// Frame i has rows d, y and w = d x y, each with its translation
// -(row . origin), with d the unit direction of edge i and w the unit
// direction from the edge's line towards the third corner. y is `up` (the
// normal for edge 0, its opposite for edges 1 and 2) made exactly
// perpendicular to d: in a thin triangle the rounding of the normal is large
// next to the triangle's width, and without that step the frame would not be
// rigid. w then points to the third corner because `up` was chosen with the
// winding of that edge. The three frames are worked out together, lane i for
// edge i.
Triangle::Triangle(Vector3* corner0, Vector3* corner1, Vector3* corner2, bool skipEdgeSetUp)
    : vertices_{corner0, corner1, corner2} {
    // Corners far from the origin, for which the plain set-up may overflow,
    // are worked on again scaled down by a power of two, so that neither the
    // sides nor the cross product overflow; the lengths and the positions
    // are scaled back at the end. Every triangle that the plain set-up
    // handles keeps its values.
    if (!setUp(skipEdgeSetUp, 1.0f)) {
        const float shrink = shrinkFactor(*corner0, *corner1, *corner2);
        if (shrink != 1.0f) {
            setUp(skipEdgeSetUp, shrink);
        }
    }
}

bool Triangle::setUp(bool skipEdgeSetUp, float shrink) {
    Vector3 c0 = *vertices_[0];
    Vector3 c1 = *vertices_[1];
    Vector3 c2 = *vertices_[2];
    if (shrink != 1.0f) {
        c0 *= shrink;
        c1 *= shrink;
        c2 *= shrink;
    }
    // The edges from origin to end, and in the fourth lane the cross product
    // of the two that leave corner 0 (edge 1 is corner 1 - corner 0, edge 0
    // is corner 2 - corner 0).
    const Vector3 side1 = c1 - c0;
    const Vector3 side2 = c2 - c0;
    const Vector3 side3 = c2 - c1;
    const Vector3 cross = crossOf(side1, side2);
    const Lanes ex = lanes(side2.x, side1.x, side3.x, cross.x);
    const Lanes ey = lanes(side2.y, side1.y, side3.y, cross.y);
    const Lanes ez = lanes(side2.z, side1.z, side3.z, cross.z);
    const Lanes squares = ex * ex + ey * ey + ez * ez;
    const Lanes lengths = squareRoot(squares);

    if (!crossIsSound(c0, c1, c2, cross, lane(squares, 3), lane(lengths, 3), lane(lengths, 1),
                      lane(lengths, 0))) {
        normal_[0] = normal_[1] = normal_[2] = 0.0f;
        clearEdgeData();
        return false;
    }
    // The unit edge directions, and in the fourth lane the unit normal.
    const Lanes reciprocals = splat(1.0f) / lengths;
    const Lanes dx = ex * reciprocals;
    const Lanes dy = ey * reciprocals;
    const Lanes dz = ez * reciprocals;
    const Vector3 n(lane(dx, 3), lane(dy, 3), lane(dz, 3));
    normal_[0] = n.x;
    normal_[1] = n.y;
    normal_[2] = n.z;
    if (skipEdgeSetUp) {
        clearEdgeData();
        return true;
    }

    const Lanes signs = lanes(1.0f, -1.0f, -1.0f, 1.0f);
    const Lanes ux = splat(n.x) * signs;
    const Lanes uy = splat(n.y) * signs;
    const Lanes uz = splat(n.z) * signs;
    const Lanes along = ux * dx + uy * dy + uz * dz;
    const Lanes ax = ux - dx * along;
    const Lanes ay = uy - dy * along;
    const Lanes az = uz - dz * along;
    const Lanes scales = splat(1.0f) / squareRoot(ax * ax + ay * ay + az * az);
    const Lanes yx = ax * scales;
    const Lanes yy = ay * scales;
    const Lanes yz = az * scales;
    const Lanes wx = dy * yz - dz * yy;
    const Lanes wy = dz * yx - dx * yz;
    const Lanes wz = dx * yy - dy * yx;

    const Lanes ox = lanes(c0.x, c0.x, c1.x, 0.0f);
    const Lanes oy = lanes(c0.y, c0.y, c1.y, 0.0f);
    const Lanes oz = lanes(c0.z, c0.z, c1.z, 0.0f);
    const int stride = 12;  // floats from one frame's rows to the next's
    storeRows(dx, dy, dz, negated(dx * ox + dy * oy + dz * oz), &edgeRows_[0][0], stride);
    storeRows(yx, yy, yz, negated(yx * ox + yy * oy + yz * oz), &edgeRows_[0][4], stride);
    storeRows(wx, wy, wz, negated(wx * ox + wy * oy + wz * oz), &edgeRows_[0][8], stride);
    for (int i = 0; i < 3; ++i) {
        edgeLengths_[i] = lane(lengths, i);
    }

    const float* frame0 = edgeRows_[0];
    flatBx_ = side1.dot(Vector3(frame0[0], frame0[1], frame0[2]));
    // Corner 1 lies on the +z side of edge 0 by construction; only rounding
    // of a very thin triangle could put it a hair below.
    flatBz_ = std::fmax(side1.dot(Vector3(frame0[8], frame0[9], frame0[10])), 0.0f);
    if (shrink != 1.0f) {
        growBack(1.0f / shrink);  // a power of two, exact
    }

    // An edge longer than the largest float, or a frame whose position lies
    // beyond it.
    if (!allFinite()) {
        clearEdgeData();
        normal_[0] = normal_[1] = normal_[2] = 0.0f;
        return false;
    }
    return true;
}

void Triangle::growBack(float grow) {
    for (auto& rows : edgeRows_) {
        for (int r = 0; r < 3; ++r) {
            rows[4 * r + 3] *= grow;  // the translations; the rotations stay
        }
    }
    for (float& length : edgeLengths_) {
        length *= grow;
    }
    flatBx_ *= grow;
    flatBz_ *= grow;
}

Triangle::Defect Triangle::defect() const {
    if (usable()) {
        return Defect::none;
    }
    const Vector3& a = *vertices_[0];
    const Vector3& b = *vertices_[1];
    const Vector3& c = *vertices_[2];
    for (const Vector3* corner : {&a, &b, &c}) {
        if (!std::isfinite(corner->x) || !std::isfinite(corner->y) || !std::isfinite(corner->z)) {
            return Defect::notFinite;
        }
    }
    if (a == b || a == c || b == c) {
        return Defect::equalCorners;
    }
    // The set-up's own test, on the same scaled corners, in plain floats:
    // each lane of the set-up rounds as these do.
    const float shrink = shrinkFactor(a, b, c);
    const Vector3 c0 = a * shrink;
    const Vector3 c1 = b * shrink;
    const Vector3 c2 = c * shrink;
    double exact[3];
    exactCross(c0, c1, c2, exact);
    if (exact[0] == 0.0 && exact[1] == 0.0 && exact[2] == 0.0) {
        return Defect::onALine;
    }
    const Vector3 side1 = c1 - c0;
    const Vector3 side2 = c2 - c0;
    const Vector3 cross = crossOf(side1, side2);
    const float crossSquared = cross.x * cross.x + cross.y * cross.y + cross.z * cross.z;
    if (!(crossSquared >= std::numeric_limits<float>::min())) {
        return Defect::tooSmall;
    }
    const float length1 = std::sqrt(side1.x * side1.x + side1.y * side1.y + side1.z * side1.z);
    const float length2 = std::sqrt(side2.x * side2.x + side2.y * side2.y + side2.z * side2.z);
    if (!crossIsSound(c0, c1, c2, cross, crossSquared, std::sqrt(crossSquared), length1, length2)) {
        return Defect::lostToRounding;
    }
    return Defect::beyondFloatRange;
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
    constexpr std::size_t firstValue = offsetof(Triangle, normal_);
    constexpr std::size_t valueCount = (sizeof(Triangle) - firstValue) / sizeof(float);
    static_assert(offsetof(Triangle, edgeRows_) + sizeof(edgeRows_) == sizeof(Triangle),
                  "the frame rows are the last values");
    static_assert(valueCount == 3 + 3 + 2 + 3 * 12, "the values from the normal on lie one after the other");
    const unsigned char* const values = reinterpret_cast<const unsigned char*>(this) + firstValue;
    static_assert(valueCount % 4 == 0, "whole groups of four");
    const IntLanes exponent = splatInt(0x7f800000u);
    const IntLanes lowestExponentBit = splatInt(0x00800000u);
    IntLanes carried = zeroInts();
    for (std::size_t i = 0; i < valueCount; i += 4) {
        const IntLanes bits = loadInts(values + i * sizeof(float));
        carried = carried | ((bits & exponent) + lowestExponentBit);
    }
    const bool finite = signBits(carried) == 0;
    return finite && edgeLengths_[0] > 0.0f && edgeLengths_[1] > 0.0f && edgeLengths_[2] > 0.0f;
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
