/*
 * Checks three questions that a ViewVolume, built from a model-view and a projection matrix,
 * answers about spheres: whether one lies outside the view, whether a nearer one hides another,
 * and whether two may tie in depth. For the last two, see first turns each sphere into a
 * SeenSphere, and hides or mayTie then compares a pair from the same view. When the volume can't
 * tell, it answers so that nothing is lost: not excluded, not hidden, may tie. The helpers build
 * the matrices and place points exactly on the edge of the view.
 */
#include "camera/view_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Spheres count with the full radius, and with the margin on top, when they might be outside or
// hidden: 3 + 0.04 = 3.04. A sphere that hides others counts only with the smaller inner radius,
// so it never claims to cover more than it does.
constexpr float kRadius = 3.0f;
constexpr float kInner = 2.8f;
constexpr float kMargin = 0.04f;

// The program's projection: 45 degrees up and down, 4:3, clipping at 1 and
// 1000, as gluPerspective makes it (column-major).
struct Projection {
    float m[16] = {};
    Projection() {
        // f is the cotangent of half the viewing angle, about 2.414. Column 2 puts -z, the depth,
        // into w, and m[10] and m[14] set the clipping planes: z = -1 gives 1.002 - 2.002 = -1 =
        // -w, and z = -1000 gives 1002 - 2 = 1000 = w.
        const double f = 1.0 / std::tan(45.0 / 2.0 * kPi / 180.0);
        m[0] = static_cast<float>(f / (4.0 / 3.0));
        m[5] = static_cast<float>(f);
        m[10] = static_cast<float>((1000.0 + 1.0) / (1.0 - 1000.0));
        m[11] = -1.0f;
        m[14] = static_cast<float>(2.0 * 1000.0 * 1.0 / (1.0 - 1000.0));
    }
};

// The eye at eye, looking along -z (a translation alone).
struct ModelView {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    explicit ModelView(Vector3 eye = Vector3(0, 0, 0)) {
        // The translation is in elements 12 to 14 of a column-major matrix; negated, it brings the
        // eye itself to the origin.
        m[12] = -eye.x;
        m[13] = -eye.y;
        m[14] = -eye.z;
    }
};

// The point at depth along the right edge of the view, moved out of it
// (positive) or into it (negative) by offset across the edge.
Vector3 acrossRightEdge(float depth, float offset) {
    // The view is wider than it is high, so half its width is atan(0.4142 * 4 / 3), about 28.9
    // degrees. At depth 10 the edge is at (5.52, 0, -10), and an offset of 3 moves that to about
    // (8.15, 0, -8.55).
    const double halfWidth = std::atan(std::tan(22.5 * kPi / 180.0) * 4.0 / 3.0);
    const double c = std::cos(halfWidth);
    const double s = std::sin(halfWidth);
    // On the edge at (depth tan, -depth); the outward normal is (c, s).
    return Vector3(static_cast<float>(depth * s / c + offset * c), 0.0f,
                   static_cast<float>(-depth + offset * s));
}

}  // namespace

TEST(ViewVolume, ExcludesASphereOnlyWhenItLiesWhollyOutsideOnePlane) {
    // The eye is away from the origin and the cases are given relative to it, so a volume that
    // ignored the translation would fail.
    const ViewVolume view(ModelView(Vector3(5, 20, 7)).m, Projection().m);
    const Vector3 eye(5, 20, 7);
    struct Case {
        const char* what;
        Vector3 centre;
        bool excluded;
    };
    const Case cases[] = {
        {"ahead", Vector3(0, 0, -10), false},
        {"behind the eye", Vector3(0, 0, 10), true},
        {"across the near plane", Vector3(0, 0, 1.5f), false},
        // The near plane lies at z = -1.
        {"behind the eye, reaching past the near plane", Vector3(0, 0, -1.0f + kRadius - 0.1f), false},
        {"behind the eye, short of the near plane", Vector3(0, 0, -1.0f + kRadius + 2 * kMargin), true},
        {"across the far plane", Vector3(0, 0, -1002), false},
        {"beyond the far plane", Vector3(0, 0, -1010), true},
        {"touching the right edge from outside", acrossRightEdge(10, kRadius), false},
        {"out by the margin and more", acrossRightEdge(10, kRadius + 2 * kMargin), true},
        {"out across the top", Vector3(0, 40, -10), true},
        {"out across the left", Vector3(-40, 0, -10), true},
        {"out across the bottom, far", Vector3(0, -200, -100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Near the limits the margin decides. A centre 3 outside the right edge only touches it
        // and is kept, while one at 3.08 is beyond 3.04 and goes. At the near plane a centre at z
        // = 2.08 reaches to -0.96 with the margin, just short of -1.
        EXPECT_EQ(view.excludesSphere(c.centre + eye, kRadius, kMargin), c.excluded);
    }
}

TEST(ViewVolume, ExcludesNothingWithoutFiniteMatricesOrByDefault) {
    ModelView broken;
    broken.m[0] = std::numeric_limits<float>::quiet_NaN();
    broken.m[5] = std::numeric_limits<float>::infinity();
    const ViewVolume nan(broken.m, Projection().m);
    const ViewVolume none;
    // A working view would exclude the first sphere, which is behind the eye, and would hide the
    // second pair, so these answers come from the missing planes and not from the positions.
    for (const ViewVolume* view : {&nan, &none}) {
        EXPECT_FALSE(view->excludesSphere(Vector3(0, 0, 10), kRadius, kMargin));
        EXPECT_FALSE(view->hides(view->see(Vector3(0, 0, -10), kRadius, kInner),
                                 view->see(Vector3(0, 0, -40), kRadius, kInner), kMargin));
    }
    const ViewVolume view(ModelView().m, Projection().m);
    // A NaN centre makes every comparison false, so the sphere has to count as not excluded under
    // a valid view too.
    EXPECT_FALSE(
        view.excludesSphere(Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0), kRadius, kMargin));
}

TEST(ViewVolume, ANearerSphereHidesOnlyWhatLiesWhollyInItsConeAndWellBehindIt) {
    const Vector3 eye(-3, 12, 40);
    const ViewVolume view(ModelView(eye).m, Projection().m);
    struct Case {
        const char* what;
        Vector3 front;
        Vector3 back;
        bool hidden;
    };
    // A front sphere at 10 holds a cone of asin(2.8 / 10), 16.3 degrees.
    const Case cases[] = {
        {"straight behind", Vector3(0, 0, -10), Vector3(0, 0, -40), true},
        {"behind, well within the cone", Vector3(0, 0, -10), Vector3(4, 0, -40), true},
        // At 40 a ball of 3 spans 4.3 degrees; 16.3 - 4.3 leaves 12 degrees,
        // tan 12 * 40 = 8.5.
        {"behind, across the cone's side", Vector3(0, 0, -10), Vector3(9.5f, 0, -40), false},
        {"in front of it", Vector3(0, 0, -40), Vector3(0, 0, -10), false},
        // Nearest point of the back at 13.02 - 3.04 = 9.98: not behind the
        // front's centre.
        {"touching it from behind", Vector3(0, 0, -10), Vector3(0, 0, -13.02f), false},
        {"just behind its centre's depth", Vector3(0, 0, -10), Vector3(0, 0, -13.2f), true},
        {"front cut by the near plane", Vector3(0, 0, -3.5f), Vector3(0, 0, -40), false},
        {"front across the far plane", Vector3(0, 0, -998), Vector3(0, 0, -1100), false},
        {"the eye inside the back", Vector3(0, 0, -10), Vector3(0, 0, -1), false},
    };
    // A back sphere is hidden if its whole angle fits into the cone of the front one and its
    // nearest point is behind the front's centre. At (4, 0, -40) it is 5.7 degrees off the axis
    // and spans 4.3, together 10 of the 16.3 available. At depth 13.2 its nearest point is 13.2 -
    // 3.04 = 10.16, just past 10. A front at 3.5 reaches before the near plane at 1, so part of it
    // is not drawn and it hides nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewVolume::SeenSphere front = view.see(c.front + eye, kRadius, kInner);
        const ViewVolume::SeenSphere back = view.see(c.back + eye, kRadius, kInner);
        EXPECT_EQ(view.hides(front, back, kMargin), c.hidden);
    }
}

TEST(ViewVolume, HidesNothingUnderAProjectionThatIsNoPerspective) {
    // An orthographic projection: w stays 1, so the near and far planes are
    // not where a perspective puts them.
    float orthographic[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, -0.002f, 0, 0, 0, -1.0f, 1.0f};
    const ViewVolume view(ModelView().m, orthographic);
    // This pair is hidden under the perspective. In a parallel view nothing shrinks with distance,
    // so a disc of 2.8 can't cover one of 3 behind it, and the cone test would give a wrong yes.
    EXPECT_FALSE(view.hides(view.see(Vector3(0, 0, -10), kRadius, kInner),
                            view.see(Vector3(0, 0, -40), kRadius, kInner), kMargin));
}

TEST(ViewVolume, TwoSpheresMayTieOnlyWhereTheyOverlapInThePictureAndInDepth) {
    const Vector3 eye(7, 30, -2);
    const ViewVolume view(ModelView(eye).m, Projection().m);
    struct Case {
        const char* what;
        Vector3 a;
        Vector3 b;
        bool mayTie;
    };
    const Case cases[] = {
        {"one behind the other, far apart in depth", Vector3(0, 0, -10), Vector3(0, 0, -40), false},
        {"side by side, cones apart", Vector3(-5, 0, -20), Vector3(5, 0, -20), false},
        {"side by side, cones touching", Vector3(-3, 0, -20), Vector3(3, 0, -20), true},
        {"interpenetrating", Vector3(0, 0, -20), Vector3(1, 1, -21), true},
        // Depth ranges 17-23 and 23.1-29.1: apart by less than the slack.
        {"one behind the other, just apart in depth", Vector3(0, 0, -20), Vector3(0, 0, -26.1f), true},
        {"one behind the other, clearly apart in depth", Vector3(0, 0, -20), Vector3(0, 0, -27), false},
        {"the eye inside one, the other at its depth", Vector3(0, 0, -1), Vector3(30, 0, -3), true},
        {"the eye inside one, the other well behind", Vector3(0, 0, -1), Vector3(0, 0, -30), false},
    };
    // A tie needs overlap both in angle and in depth. Centres at x = -3 and 3 have cones that just
    // meet, and that counts. In depth a gap of 0.1 still counts and a gap of 1 does not. With the
    // eye inside a sphere there is no cone to compare, so depth alone decides, even for a sphere
    // 30 to the side.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewVolume::SeenSphere a = view.see(c.a + eye, kRadius, kInner);
        const ViewVolume::SeenSphere b = view.see(c.b + eye, kRadius, kInner);
        EXPECT_EQ(view.mayTie(a, b, kMargin), c.mayTie);
        // The order of the two must not matter, unlike in hides, where front and back have
        // different parts.
        EXPECT_EQ(view.mayTie(b, a, kMargin), c.mayTie);
    }
    const ViewVolume none;
    // Without planes even depths of 10 and 400 may tie: here yes is the cautious answer, as no is
    // for the other two questions.
    EXPECT_TRUE(none.mayTie(none.see(Vector3(0, 0, -10), kRadius, kInner),
                            none.see(Vector3(0, 0, -400), kRadius, kInner), kMargin));
}
