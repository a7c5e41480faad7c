/*
 * Checks the vector operations mostly on small whole numbers, which a float holds exactly, so
 * results can be compared with plain equality. Only normalize, whose results must round, is given
 * a tolerance. Each test builds its own vectors and shares nothing with the others.
 */
#include "math/vector3.h"

#include <cmath>
#include <limits>

#include "test_support.h"

TEST(Vector3, CrossFollowsOperandOrder) {
    EXPECT_EQ(unitX.cross(unitY), Vector3(0, 0, 1));
    EXPECT_EQ(unitY.cross(unitX), Vector3(0, 0, -1));
}

TEST(Vector3, DotLengthAndNormalize) {
    // 4 - 10 + 18 = 12; the length below is the root of 9 + 16 + 144 = 169.
    EXPECT_EQ(Vector3(1, 2, 3).dot(Vector3(4, -5, 6)), 12.0f);
    EXPECT_EQ(Vector3(3, 4, 12).length(), 13.0f);
    Vector3 v(0, 3, 4);
    v.normalize();
    // one unit in the last place of 0.6 and 0.8
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_NEAR(v.y, 0.6f, 1e-7f);
    EXPECT_NEAR(v.z, 0.8f, 1e-7f);
}

TEST(Vector3, DivisionMultipliesBySinglePrecisionReciprocal) {
    EXPECT_EQ(Vector3(2, 4, 6) / 2.0f, Vector3(1, 2, 3));
    const float third = 1.0f / 3.0f;
    EXPECT_EQ(Vector3(1, 1, 1) / 3.0f, Vector3(1, 1, 1) * third);
    EXPECT_EQ(3.0f * Vector3(1, 2, 3), Vector3(1, 2, 3) * 3.0f);
}

TEST(Vector3, TransformAddsTranslationColumn) {
    // Stored column by column: elements 12 to 14 are the translation, and 3, 7, 11 and 15 form the
    // fourth row.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    EXPECT_EQ(Vector3(1, 2, 3).transform(m), Vector3(11, 22, 33));
    // the fourth row is ignored: nothing is divided by w
    m[3] = 5.0f;
    // A full product would now give w = 1 * 5 + 7 = 12, and dividing by it would change the
    // result.
    m[15] = 7.0f;
    EXPECT_EQ(Vector3(1, 2, 3).transform(m), Vector3(11, 22, 33));
}

TEST(Vector3, EqualityIsFloatEquality) {
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3));
    EXPECT_TRUE(Vector3(0, 0, 0) == Vector3(-0.0f, 0, 0));
    const Vector3 withNan(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    EXPECT_FALSE(withNan == withNan);
    EXPECT_TRUE(withNan != withNan);
}

TEST(Vector3, InPlaceOperationsAndSelfAssignment) {
    Vector3 v(1, 2, 3);
    Vector3& self = v;
    v = self;
    EXPECT_EQ(v, Vector3(1, 2, 3));
    v += Vector3(1, 1, 1);
    EXPECT_EQ(v, Vector3(2, 3, 4));
    v -= Vector3(2, 2, 2);
    EXPECT_EQ(v, Vector3(0, 1, 2));
    v *= 2.0f;
    EXPECT_EQ(v, Vector3(0, 2, 4));
    // Equality accepts either sign of zero, so this does not pin the sign of x.
    EXPECT_EQ(-v, Vector3(-0.0f, -2, -4));
    v[1] = 9.0f;
    EXPECT_EQ(v.y, 9.0f);
}
