#include "math/quaternion.h"

#include <cmath>
#include <cstdlib>

#include "test_support.h"

namespace {

// Rounding of sin/cos of a half angle and of the products of the matrix
// formula stays within a few units in the last place of 1.
constexpr float kRounding = 1e-6f;

void expectIdentity(const float* m, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0f : 0.0f, tolerance);
    }
}

void expectQuaternion(const Quaternion& q, float w, float x, float y, float z, float tolerance) {
    EXPECT_NEAR(q.w, w, tolerance);
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
}

}  // namespace

TEST(Quaternion, DefaultIsExactIdentity) {
    const Quaternion q;
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    float m[16];
    q.toMatrix(m);
    expectIdentity(m, 0.0f);
}

TEST(Quaternion, AxisAngleCases) {
    struct Case {
        const char* name;
        Vector3 axis;
        float degrees;
        float w, x, y, z;
    };
    const float half = 0.70710677f;
    const Case cases[] = {
        {"zero angle", unitX, 0.0f, 1, 0, 0, 0},
        {"quarter turn about y", unitY, 90.0f, half, 0, half, 0},
        {"quarter turn about x", unitX, 90.0f, half, half, 0, 0},
        {"negative quarter turn about x", unitX, -90.0f, half, -half, 0, 0},
        {"full turn", unitX, 360.0f, -1, 0, 0, 0},
        // the axis is not normalised: its length scales x, y, z
        {"long axis", Vector3(0, 2, 0), 90.0f, half, 0, 2 * half, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        q.setAxisAngle(c.axis, c.degrees);
        expectQuaternion(q, c.w, c.x, c.y, c.z, kRounding);
    }
}

TEST(Quaternion, ZeroAngleIsExact) {
    Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    q.setAxisAngle(unitX, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
}

TEST(Quaternion, AngleUsesTheFixedPiConstant) {
    // 3.1415926538 differs from pi by 2e-11; the half angle is formed in
    // double precision with the single-precision 1/180, so 180 degrees about y
    // leaves w = cos(pi/2 + tiny) and not a rounding of the true cosine.
    Quaternion q;
    q.setAxisAngle(unitY, 180.0f);
    const double expectedHalf = 180.0 * static_cast<double>(0.0055555557f) * 3.1415926538 * 0.5;
    EXPECT_EQ(q.w, static_cast<float>(std::cos(expectedHalf)));
    EXPECT_EQ(q.y, static_cast<float>(std::sin(expectedHalf)));
}

TEST(Quaternion, MatrixOfQuarterTurnAboutYTakesZToX) {
    Quaternion q;
    q.setAxisAngle(unitY, 90.0f);
    float m[16];
    q.toMatrix(m);
    // column 2 is the image of the z axis
    EXPECT_NEAR(m[8], 1.0f, kRounding);
    EXPECT_NEAR(m[9], 0.0f, kRounding);
    EXPECT_NEAR(m[10], 0.0f, kRounding);
    // column 0: the x axis goes to -z
    EXPECT_NEAR(m[0], 0.0f, kRounding);
    EXPECT_NEAR(m[2], -1.0f, kRounding);
    // transform applies the matrix as OpenGL would
    expectNear(Vector3(0, 0, 1).transform(m), Vector3(1, 0, 0), kRounding);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}

TEST(Quaternion, MatrixOfFullTurnIsIdentity) {
    Quaternion q;
    q.setAxisAngle(unitX, 360.0f);
    float m[16];
    q.toMatrix(m);
    expectIdentity(m, kRounding);
}

TEST(Quaternion, MatrixToNullWritesNothing) {
    // A write through the null pointer would end the process with a signal;
    // the child that calls it must end by itself, with status 0.
    const Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EXIT(
        {
            q.toMatrix(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Quaternion, ProductIsHamiltonWithThisOnTheLeft) {
    const Quaternion i(0, 1, 0, 0);
    const Quaternion j(0, 0, 1, 0);
    const Quaternion k(0, 0, 0, 1);
    struct Case {
        const char* name;
        Quaternion left, right;
        float w, x, y, z;
    };
    const Case cases[] = {
        {"i j = k", i, j, 0, 0, 0, 1},   {"j i = -k", j, i, 0, 0, 0, -1},
        {"j k = i", j, k, 0, 1, 0, 0},   {"k i = j", k, i, 0, 0, 1, 0},
        {"i i = -1", i, i, -1, 0, 0, 0}, {"1 k = k", Quaternion(), k, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion before = c.left;
        const Quaternion p = c.left.multiply(c.right);
        expectQuaternion(p, c.w, c.x, c.y, c.z, 0.0f);
        expectQuaternion(c.left, before.w, before.x, before.y, before.z, 0.0f);
    }
}

TEST(Quaternion, ProductComposesRotations) {
    // Two quarter turns about y make a half turn; the product's matrix then
    // sends z to -z. Pitch after yaw differs from yaw after pitch.
    Quaternion quarter;
    quarter.setAxisAngle(unitY, 90.0f);
    float m[16];
    quarter.multiply(quarter).toMatrix(m);
    expectNear(Vector3(0, 0, 1).transform(m), Vector3(0, 0, -1), 2 * kRounding);

    Quaternion pitch;
    pitch.setAxisAngle(unitX, 90.0f);
    float a[16];
    float b[16];
    pitch.multiply(quarter).toMatrix(a);
    quarter.multiply(pitch).toMatrix(b);
    const Vector3 za = Vector3(0, 0, 1).transform(a);
    const Vector3 zb = Vector3(0, 0, 1).transform(b);
    EXPECT_GT((za - zb).length(), 1.0f);
}
