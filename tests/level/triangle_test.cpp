#include "level/triangle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "test_support.h"

namespace {

// Row r of the rotation part and the translation of a column-major frame.
Vector3 row(const float* m, int r) { return {m[r], m[4 + r], m[8 + r]}; }
Vector3 translation(const float* m) { return {m[12], m[13], m[14]}; }

void expectRow(const float* m, int r, Vector3 expected, float tolerance) {
    SCOPED_TRACE(testing::Message() << "row " << r);
    expectNear(row(m, r), expected, tolerance);
}

void expectBottomRowExact(const float* m) {
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[7], 0.0f);
    EXPECT_EQ(m[11], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}

// The frame of an edge, computed independently in double precision from its
// definition: x along the edge, z towards the third corner inside the plane,
// y = z x x.
struct ExactFrame {
    double rows[3][3];
    double translation[3];
};

ExactFrame exactFrame(const Vector3& o, const Vector3& e, const Vector3& t) {
    double d[3] = {double(e.x) - o.x, double(e.y) - o.y, double(e.z) - o.z};
    double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d) c /= dl;
    double v[3] = {double(t.x) - o.x, double(t.y) - o.y, double(t.z) - o.z};
    double along = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
    double w[3] = {v[0] - along * d[0], v[1] - along * d[1], v[2] - along * d[2]};
    double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (double& c : w) c /= wl;
    double y[3] = {w[1] * d[2] - w[2] * d[1], w[2] * d[0] - w[0] * d[2], w[0] * d[1] - w[1] * d[0]};
    ExactFrame f{};
    const double* rows[3] = {d, y, w};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) f.rows[r][k] = rows[r][k];
        f.translation[r] = -(rows[r][0] * o.x + rows[r][1] * o.y + rows[r][2] * o.z);
    }
    return f;
}

float largestCoordinate(const std::array<Vector3, 3>& c) {
    float size = 1.0f;
    for (const Vector3& v : c) {
        size = std::fmax(size, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
    }
    return size;
}

// Everything that must hold for any usable triangle, checked against the
// closed forms. Tolerances: 1e-5 for unit rows, 1e-5 times the largest
// coordinate for positions (float rounding of the inputs is about 6e-8 of it).
void expectFramesOfAnyTriangle(std::array<Vector3, 3> c) {
    Triangle tri(&c[0], &c[1], &c[2], false);
    ASSERT_TRUE(tri.usable());
    const float size = largestCoordinate(c);
    const float unitTolerance = 1e-5f;
    const float tolerance = 1e-5f * size;

    struct Edge {
        int origin, end, third;
        float ySign;
    };
    const Edge edges[3] = {{0, 2, 1, 1.0f}, {0, 1, 2, -1.0f}, {1, 2, 0, -1.0f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "edge " << i);
        const Edge& edge = edges[i];
        const std::array<float, 16> mMatrix = tri.edgeFrame(i);
        const float* m = mMatrix.data();
        expectBottomRowExact(m);

        const ExactFrame exact = exactFrame(c[edge.origin], c[edge.end], c[edge.third]);
        for (int r = 0; r < 3; ++r) {
            expectRow(m, r,
                      Vector3(float(exact.rows[r][0]), float(exact.rows[r][1]), float(exact.rows[r][2])),
                      unitTolerance);
        }
        expectNear(
            translation(m),
            Vector3(float(exact.translation[0]), float(exact.translation[1]), float(exact.translation[2])),
            tolerance);
        // +y is the normal in frame 0 and its opposite in frames 1 and 2.
        expectNear(row(m, 1), tri.normal() * edge.ySign, unitTolerance);

        // In double: the float square of a far triangle's edge overflows.
        const Vector3& from = c[edge.origin];
        const Vector3& to = c[edge.end];
        const float length =
            float(std::sqrt(std::pow(double(to.x) - from.x, 2) + std::pow(double(to.y) - from.y, 2) +
                            std::pow(double(to.z) - from.z, 2)));
        const Vector3 end = tri.edgeEnd(i);
        EXPECT_NEAR(end.x, length, tolerance);
        EXPECT_EQ(end.y, 0.0f);
        EXPECT_EQ(end.z, 0.0f);

        expectNear(c[edge.origin].transform(m), zeroVector, tolerance);
        expectNear(c[edge.end].transform(m), end, tolerance);
        const Vector3 third = c[edge.third].transform(m);
        EXPECT_NEAR(third.y, 0.0f, tolerance);
        EXPECT_GT(third.z, 0.0f);

        // A point above the front side.
        const Vector3 above = (c[0] + c[1] + c[2]) / 3.0f + tri.normal() * size;
        if (edge.ySign > 0.0f) {
            EXPECT_GT(above.transform(m).y, 0.0f);
        } else {
            EXPECT_LT(above.transform(m).y, 0.0f);
        }
    }

    // The flat corners are the corners in frame 0, with the exact zeros.
    const std::array<float, 16> frame0Matrix = tri.edgeFrame(0);
    const float* frame0 = frame0Matrix.data();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "flat corner " << k);
        const Vector3 flat = tri.flatCorner(k);
        EXPECT_EQ(flat.y, 0.0f);
        expectNear(flat, c[k].transform(frame0) - Vector3(0.0f, c[k].transform(frame0).y, 0.0f), tolerance);
    }
    EXPECT_EQ(tri.flatCorner(0), zeroVector);
    EXPECT_GE(tri.flatCorner(1).z, 0.0f);
    EXPECT_EQ(tri.flatCorner(2), tri.edgeEnd(0));
}

TEST(Triangle, RightAngledExample) {
    Vector3 c0(0.0f, 0.0f, 0.0f), c1(0.0f, 0.0f, 1.0f), c2(1.0f, 0.0f, 0.0f);
    Triangle tri(&c0, &c1, &c2, false);
    const float tolerance = 1e-6f;  // every value is 0, +-1 or a multiple of 1/sqrt(2)
    const float h = std::sqrt(0.5f);

    ASSERT_TRUE(tri.usable());
    EXPECT_EQ(tri.normal(), Vector3(0.0f, 1.0f, 0.0f));

    const std::array<float, 16> f0Matrix = tri.edgeFrame(0);
    const float* f0 = f0Matrix.data();
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(f0[k], (k % 5 == 0) ? 1.0f : 0.0f, tolerance) << "index " << k;
    }
    expectNear(tri.edgeEnd(0), Vector3(1.0f, 0.0f, 0.0f), tolerance);
    EXPECT_EQ(tri.flatCorner(0), zeroVector);
    expectNear(tri.flatCorner(1), Vector3(0.0f, 0.0f, 1.0f), tolerance);
    expectNear(tri.flatCorner(2), Vector3(1.0f, 0.0f, 0.0f), tolerance);

    const std::array<float, 16> f1Matrix = tri.edgeFrame(1);
    const float* f1 = f1Matrix.data();
    expectRow(f1, 0, Vector3(0.0f, 0.0f, 1.0f), tolerance);
    expectRow(f1, 1, Vector3(0.0f, -1.0f, 0.0f), tolerance);
    expectRow(f1, 2, Vector3(1.0f, 0.0f, 0.0f), tolerance);
    expectNear(translation(f1), zeroVector, tolerance);
    expectNear(tri.edgeEnd(1), Vector3(1.0f, 0.0f, 0.0f), tolerance);

    const std::array<float, 16> f2Matrix = tri.edgeFrame(2);
    const float* f2 = f2Matrix.data();
    expectRow(f2, 0, Vector3(h, 0.0f, -h), tolerance);
    expectRow(f2, 1, Vector3(0.0f, -1.0f, 0.0f), tolerance);
    expectRow(f2, 2, Vector3(-h, 0.0f, -h), tolerance);
    expectNear(tri.edgeEnd(2), Vector3(std::sqrt(2.0f), 0.0f, 0.0f), tolerance);
    expectNear(c1.transform(f2), zeroVector, tolerance);
    expectNear(c2.transform(f2), Vector3(std::sqrt(2.0f), 0.0f, 0.0f), tolerance);
    expectNear(c0.transform(f2), Vector3(h, 0.0f, h), tolerance);

    for (int i = 0; i < 3; ++i) {
        expectBottomRowExact(tri.edgeFrame(i).data());
    }
}

TEST(Triangle, OppositeWindingTurnsTheNormal) {
    Vector3 c0(0.0f, 0.0f, 0.0f), c1(0.0f, 0.0f, 1.0f), c2(1.0f, 0.0f, 0.0f);
    Triangle tri(&c0, &c2, &c1, false);
    EXPECT_EQ(tri.normal(), Vector3(0.0f, -1.0f, 0.0f));
    expectFramesOfAnyTriangle({c0, c2, c1});
}

// Edges that point exactly along +x or -x, in each of the three frames.
TEST(Triangle, EdgeAlongTheXAxis) {
    const std::array<Vector3, 3> cases[] = {
        {Vector3(0, 0, 0), Vector3(1, 0, 1), Vector3(2, 0, 0)},    // edge 0 along +x
        {Vector3(3, 1, 0), Vector3(1, 1, -2), Vector3(-1, 1, 0)},  // edge 0 along -x
        {Vector3(0, 0, 0), Vector3(5, 0, 0), Vector3(1, 2, 3)},    // edge 1 along +x
        {Vector3(0, 0, 0), Vector3(-5, 0, 0), Vector3(1, 2, 3)},   // edge 1 along -x
        {Vector3(1, 2, 3), Vector3(0, 7, 7), Vector3(4, 7, 7)},    // edge 2 along +x
        {Vector3(1, 2, 3), Vector3(4, 7, 7), Vector3(0, 7, 7)},    // edge 2 along -x
    };
    for (const auto& corners : cases) {
        SCOPED_TRACE(testing::Message() << corners[0].x << " " << corners[1].x << " " << corners[2].x);
        expectFramesOfAnyTriangle(corners);
    }
}

TEST(Triangle, AnyTriangleInEveryCornerOrder) {
    std::mt19937 random(20261220);
    std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int n = 0; n < 200; ++n) {
        std::array<Vector3, 3> c;
        for (Vector3& v : c) {
            v = Vector3(coordinate(random), coordinate(random), coordinate(random));
        }
        for (const auto& order : orders) {
            SCOPED_TRACE(testing::Message()
                         << "triangle " << n << " order " << order[0] << order[1] << order[2]);
            expectFramesOfAnyTriangle({c[order[0]], c[order[1]], c[order[2]]});
        }
    }
}

// A long, thin triangle whose edges point along no axis: the products in its
// cross product nearly cancel, so the normal is rounded by about 1e-3, far
// more than a frame may be off, and the frames must stay rigid anyway.
TEST(Triangle, ThinTriangleKeepsRigidFrames) {
    const std::array<Vector3, 3> corners = {Vector3(-300.0f, 200.0f, 100.0f),
                                            Vector3(700.0f, 1200.01f, 1100.0f),
                                            Vector3(200.0f, 700.0f, 600.01f)};
    expectFramesOfAnyTriangle(corners);
    std::array<Vector3, 3> c = corners;
    Triangle tri(&c[0], &c[1], &c[2], false);
    for (int i = 0; i < 3; ++i) {
        const std::array<float, 16> mMatrix = tri.edgeFrame(i);
        const float* m = mMatrix.data();
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                EXPECT_NEAR(row(m, a).dot(row(m, b)), a == b ? 1.0f : 0.0f, 1e-6f)
                    << "frame " << i << " rows " << a << " " << b;
            }
        }
    }
}

// Every stored value, computed the plain way with Vector3's own operations,
// one frame after another: the set-up must give these very bits.
struct PlainSetUp {
    bool usable = false;
    float normal[3] = {};
    float lengths[3] = {};
    float rows[3][12] = {};
    float flat[2] = {};
};

// With sineRule, a triangle whose sine at corner 0 is below
// Triangle::collinearSine counts as degenerate; without it, only one whose
// cross product's squares are not a normal float.
PlainSetUp plainSetUp(const std::array<Vector3, 3>& c, bool sineRule) {
    PlainSetUp out;
    const Vector3 side1 = c[1] - c[0];
    const Vector3 side2 = c[2] - c[0];
    const Vector3 cross = side1.cross(side2);
    const float crossSquared = cross.x * cross.x + cross.y * cross.y + cross.z * cross.z;
    if (!(crossSquared >= std::numeric_limits<float>::min()) ||
        (sineRule &&
         !(std::sqrt(crossSquared) > Triangle::collinearSine * side1.length() * side2.length()))) {
        return out;
    }
    Vector3 n = cross;
    n.normalize();
    const int ends[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    for (int i = 0; i < 3; ++i) {
        const Vector3& origin = c[ends[i][0]];
        const Vector3 edge = c[ends[i][1]] - origin;
        const Vector3 up = i == 0 ? n : -n;
        out.lengths[i] = edge.length();
        Vector3 d = edge;
        d.normalize();
        Vector3 y = up - d * up.dot(d);
        y.normalize();
        const Vector3 w = d.cross(y);
        const Vector3* axes[3] = {&d, &y, &w};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                out.rows[i][4 * r + k] = (*axes[r])[k];
            }
            out.rows[i][4 * r + 3] = -axes[r]->dot(origin);
        }
    }
    const Vector3 d0(out.rows[0][0], out.rows[0][1], out.rows[0][2]);
    const Vector3 w0(out.rows[0][8], out.rows[0][9], out.rows[0][10]);
    out.flat[0] = side1.dot(d0);
    out.flat[1] = std::fmax(side1.dot(w0), 0.0f);
    bool finite = true;
    for (const auto& rows : out.rows) {
        for (float v : rows) finite = finite && std::isfinite(v);
    }
    for (int k = 0; k < 3; ++k) {
        finite = finite && std::isfinite(n[k]) && std::isfinite(out.lengths[k]) && out.lengths[k] > 0.0f;
    }
    finite = finite && std::isfinite(out.flat[0]) && std::isfinite(out.flat[1]);
    if (!finite) {
        return PlainSetUp();
    }
    out.usable = true;
    for (int k = 0; k < 3; ++k) out.normal[k] = n[k];
    return out;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Triangles of every size from 1e-18 to 1e30, thin ones, and ones near the
// collinearity bound, so that each branch of the set-up is taken.
TEST(Triangle, SetUpGivesThePlainComputationsBits) {
    std::mt19937 random(20261221);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> decade(-18, 30);
    std::uniform_int_distribution<int> kind(0, 3);
    int usable = 0;
    int unusable = 0;
    int slivers = 0;
    for (int n = 0; n < 100000; ++n) {
        const float scale = std::pow(10.0f, float(decade(random)));
        std::array<Vector3, 3> c;
        for (Vector3& v : c) {
            v = Vector3(unit(random) * scale, unit(random) * scale, unit(random) * scale);
        }
        switch (kind(random)) {
            case 1:  // thin: corner 2 near the line of corners 0 and 1
                c[2] = c[0] + (c[1] - c[0]) * unit(random) +
                       Vector3(unit(random), unit(random), unit(random)) * (scale * 1e-5f);
                break;
            case 2:  // about at the collinearity bound
                c[2] = c[0] + (c[1] - c[0]) * unit(random) +
                       Vector3(unit(random), unit(random), unit(random)) * (scale * 1e-6f);
                break;
            case 3:  // two corners equal, in some order
                c[n % 3] = c[(n + 1) % 3];
                break;
            default:
                break;
        }
        const Triangle tri(&c[0], &c[1], &c[2], false);
        // What the sine keeps stays; below it a hair-thin triangle may be
        // kept too, with the plain values all the same.
        const PlainSetUp bySine = plainSetUp(c, true);
        const PlainSetUp expected = tri.usable() ? plainSetUp(c, false) : bySine;
        SCOPED_TRACE(testing::Message() << "triangle " << n);
        if (!bySine.usable && largestCoordinate(c) > 536870912.0f) {
            continue;  // the plain route may overflow here; see the scaling test
        }
        ASSERT_TRUE(tri.usable() || !bySine.usable);
        slivers += tri.usable() && !bySine.usable ? 1 : 0;
        ASSERT_EQ(tri.usable(), expected.usable);
        ASSERT_EQ(tri.defect() == Triangle::Defect::none, tri.usable());
        (expected.usable ? usable : unusable) += 1;
        const Vector3 normal = tri.normal();
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(sameBits(normal[k], expected.normal[k])) << "normal " << k;
            ASSERT_TRUE(sameBits(tri.edgeEnd(k).x, expected.lengths[k])) << "edge end " << k;
            for (int r = 0; r < 12; ++r) {
                ASSERT_TRUE(sameBits(tri.edgeRows(k)[r], expected.rows[k][r]))
                    << "frame " << k << " at " << r;
            }
        }
        ASSERT_TRUE(sameBits(tri.flatCorner(1).x, expected.flat[0]));
        ASSERT_TRUE(sameBits(tri.flatCorner(1).z, expected.flat[1]));
    }
    // Every outcome is well represented.
    EXPECT_GT(usable, 20000);
    EXPECT_GT(unusable, 20000);
    EXPECT_GT(slivers, 1000);
}

// Corners far from the origin, where the plain cross product would overflow
// (at a half-size of about 1e10 its squares pass the largest float): the
// normal and the frames are those of the closed forms all the same.
TEST(Triangle, FarCornersKeepTheirNormalAndFrames) {
    const struct {
        const char* name;
        std::array<Vector3, 3> corners;
        Vector3 normal;
    } cases[] = {
        {"half-size 1e10, flat",
         {Vector3(-1e10f, 0, -1e10f), Vector3(-1e10f, 0, 1e10f), Vector3(1e10f, 0, 0)},
         {0, 1, 0}},
        {"half-size 3e30", {Vector3(0, 0, 0), Vector3(0, 0, 3e30f), Vector3(3e30f, 0, 0)}, {0, 1, 0}},
        {"spread over 1e37",
         {Vector3(-1e37f, 2e36f, 0), Vector3(3e36f, -1e37f, 5e36f), Vector3(0, 4e36f, 1e37f)},
         {0, 0, 0}},
        {"small, far from the origin",
         {Vector3(1e9f, 1e9f, 1e9f), Vector3(1e9f + 4096, 1e9f, 1e9f), Vector3(1e9f, 1e9f + 4096, 1e9f)},
         {0, 0, 1}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        expectFramesOfAnyTriangle(test.corners);
        std::array<Vector3, 3> c = test.corners;
        const Triangle tri(&c[0], &c[1], &c[2], false);
        EXPECT_EQ(tri.defect(), Triangle::Defect::none);
        if (test.normal != zeroVector) {
            expectNear(tri.normal(), test.normal, 1e-6f);
        }
    }
    // Edges longer than the largest float: see the degenerate triangles.
}

// A triangle scaled by a power of two has the same unit vectors, bit for bit,
// and its lengths and positions scaled by that power: the set-up of far
// corners works on them scaled down, and that must change no bit. Small
// triangles (the plain route) against far ones, and far against farther.
TEST(Triangle, ScalingByAPowerOfTwoScalesTheSetUpExactly) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> decade(0, 20);
    std::uniform_int_distribution<int> power(1, 60);
    int compared = 0;
    for (int n = 0; n < 20000; ++n) {
        const float scale = std::pow(10.0f, float(decade(random)));
        const float factor = std::ldexp(1.0f, power(random));
        std::array<Vector3, 3> c;
        for (Vector3& v : c) {
            v = Vector3(unit(random) * scale, unit(random) * scale, unit(random) * scale);
        }
        std::array<Vector3, 3> far = {c[0] * factor, c[1] * factor, c[2] * factor};
        const Triangle near(&c[0], &c[1], &c[2], false);
        const Triangle scaled(&far[0], &far[1], &far[2], false);
        SCOPED_TRACE(testing::Message() << "triangle " << n << " scale " << scale << " factor " << factor);
        ASSERT_EQ(near.usable(), scaled.usable());
        if (!near.usable()) {
            continue;
        }
        ++compared;
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(sameBits(near.normal()[k], scaled.normal()[k])) << "normal " << k;
            ASSERT_TRUE(sameBits(near.edgeEnd(k).x * factor, scaled.edgeEnd(k).x)) << "edge end " << k;
            for (int r = 0; r < 12; ++r) {
                const float expected = r % 4 == 3 ? near.edgeRows(k)[r] * factor : near.edgeRows(k)[r];
                ASSERT_TRUE(sameBits(expected, scaled.edgeRows(k)[r])) << "frame " << k << " at " << r;
            }
        }
        ASSERT_TRUE(sameBits(near.flatCorner(1).x * factor, scaled.flatCorner(1).x));
        ASSERT_TRUE(sameBits(near.flatCorner(1).z * factor, scaled.flatCorner(1).z));
    }
    EXPECT_GT(compared, 19000);
}

// Triangles whose sine at corner 0 is far below Triangle::collinearSine,
// whose float cross products are exact or nearly so: they keep their
// collision, with the frames of the closed forms. Next to them, corners that
// lie on a line as far as their rounding lets one tell are refused.
TEST(Triangle, HairThinTrianglesAreKeptUnlessOnALine) {
    const struct {
        const char* name;
        std::array<Vector3, 3> corners;
        Vector3 normal;  // (0, 0, 0): refused
    } cases[] = {
        {"1e-5 wide, 100 long", {Vector3(0, 0, 0), Vector3(50, 0, 1e-5f), Vector3(100, 0, 0)}, {0, 1, 0}},
        {"1e-10 wide", {Vector3(0, 0, 0), Vector3(50, 0, 1e-10f), Vector3(100, 0, 0)}, {0, 1, 0}},
        {"turned about z",
         {Vector3(0, 0, 0), Vector3(50, 50, 1e-5f), Vector3(100, 100, 0)},
         {-0.70710678f, 0.70710678f, 0}},
        {"widest corner last", {Vector3(0, 10, 0), Vector3(100, 10, 0), Vector3(30, 10, -2e-5f)}, {0, 1, 0}},
        {"on a line but for rounding",
         {Vector3(0.1f, 0.2f, 0.3f), Vector3(0.3f, 0.6f, 0.9f), Vector3(0.7f, 1.4f, 2.1f)},
         {0, 0, 0}},
        {"on a line", {Vector3(0, 10, 0), Vector3(100, 10, 0), Vector3(30, 10, 0)}, {0, 0, 0}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::array<Vector3, 3> c = test.corners;
        const Triangle tri(&c[0], &c[1], &c[2], false);
        ASSERT_EQ(tri.usable(), test.normal != zeroVector);
        expectNear(tri.normal(), test.normal, 1e-6f);
        if (tri.usable()) {
            expectFramesOfAnyTriangle(test.corners);
        }
    }
}

TEST(Triangle, CopiesShareCornersAndValues) {
    Vector3 c0(1.0f, 2.0f, 3.0f), c1(4.0f, 2.0f, 3.0f), c2(1.0f, 2.0f, 9.0f);
    Triangle tri(&c0, &c1, &c2, false);
    Triangle copy(tri);
    Triangle assigned;
    EXPECT_EQ(assigned.normal(), zeroVector);
    EXPECT_FALSE(assigned.usable());
    assigned = tri;
    for (const Triangle* other : {&copy, &assigned}) {
        EXPECT_TRUE(other->usable());
        EXPECT_EQ(other->normal(), tri.normal());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(other->vertex(i), tri.vertex(i));
            EXPECT_EQ(other->edgeEnd(i), tri.edgeEnd(i));
            EXPECT_EQ(other->flatCorner(i), tri.flatCorner(i));
            for (int k = 0; k < 16; ++k) {
                EXPECT_EQ(other->edgeFrame(i)[k], tri.edgeFrame(i)[k]);
            }
        }
    }
    EXPECT_EQ(tri.vertex(0), &c0);
    EXPECT_EQ(tri.vertex(1), &c1);
    EXPECT_EQ(tri.vertex(2), &c2);
}

TEST(Triangle, BareTriangleHasOnlyCornersAndNormal) {
    Vector3 c0(0.0f, 0.0f, 0.0f), c1(0.0f, 0.0f, 1.0f), c2(1.0f, 0.0f, 0.0f);
    Triangle bare(&c0, &c1, &c2, true);
    EXPECT_EQ(bare.vertex(1), &c1);
    EXPECT_EQ(bare.normal(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(bare.usable());
}

TEST(Triangle, DegenerateTrianglesAreKeptButNotUsable) {
    const float nan = std::nanf("");
    using Defect = Triangle::Defect;
    struct Case {
        const char* name;
        std::array<Vector3, 3> corners;
        Defect defect;
    };
    const Case cases[] = {
        {"corners 0 and 1 equal",
         {Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(4, 0, 0)},
         Defect::equalCorners},
        {"corners 0 and 2 equal",
         {Vector3(1, 2, 3), Vector3(4, 0, 0), Vector3(1, 2, 3)},
         Defect::equalCorners},
        {"corners 1 and 2 equal",
         {Vector3(4, 0, 0), Vector3(1, 2, 3), Vector3(1, 2, 3)},
         Defect::equalCorners},
        {"all corners equal", {Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(1, 2, 3)}, Defect::equalCorners},
        {"on a line, exactly", {Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)}, Defect::onALine},
        {"on a line, rounded",
         {Vector3(0.1f, 0.2f, 0.3f), Vector3(0.3f, 0.6f, 0.9f), Vector3(0.7f, 1.4f, 2.1f)},
         Defect::lostToRounding},
        {"middle corner last", {Vector3(0, 10, 0), Vector3(4, 10, 0), Vector3(2, 10, 0)}, Defect::onALine},
        {"too small to square",
         {Vector3(0, 0, 0), Vector3(1e-30f, 0, 0), Vector3(0, 1e-30f, 0)},
         Defect::tooSmall},
        {"edges beyond the largest float",
         {Vector3(-3e38f, 0, 0), Vector3(0, 0, 1e38f), Vector3(3e38f, 0, 0)},
         Defect::beyondFloatRange},
        // Found by fuzzing the reader: the cross product's squares fall into
        // the subnormal floats, and its normal came out 0.8% short of unit.
        {"one side subnormal when squared",
         {Vector3(0, 10, 0), Vector3(1, 11, 1), Vector3(2.00000006e-22f, 10, 0)},
         Defect::tooSmall},
        {"not a number", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, nan, 1)}, Defect::notFinite},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::array<Vector3, 3> c = test.corners;
        Triangle tri(&c[0], &c[1], &c[2], false);
        EXPECT_FALSE(tri.usable());
        EXPECT_EQ(tri.defect(), test.defect);
        EXPECT_EQ(tri.normal(), zeroVector);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tri.vertex(i), &c[i]);
            EXPECT_EQ(tri.edgeEnd(i), zeroVector);
            EXPECT_EQ(tri.flatCorner(i), zeroVector);
            for (int k = 0; k < 12; ++k) {
                EXPECT_EQ(tri.edgeRows(i)[k], 0.0f) << "frame " << i << " index " << k;
            }
        }
    }
}

}  // namespace
