#include "physics/culled_candidate_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "physics/ball.h"
#include "physics/exact_candidate_finder.h"
#include "physics/physics_settings.h"
#include "physics/push_out.h"
#include "physics/sweep.h"
#include "test_level.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Enough balls for the culled finder to file them in cubes.
constexpr int ballCount = 400;

struct Scene {
    std::vector<std::unique_ptr<Ball>> owned;
    std::vector<Ball*> list;

    Ball& add(int kind, const Vector3& position) {
        owned.push_back(std::make_unique<Ball>(3.0f, kind));
        list.push_back(owned.back().get());
        owned.back()->setPosition(position);
        return *owned.back();
    }
};

float whole(int values) { return static_cast<float>(std::rand() % values - values / 2); }

// The nearest ball through the cubes, or among the balls a pass has just
// searched, is the plain search's, among crowds and sparse scenes, with
// balls at equal lengths (whole coordinates on a small lattice), at the very
// same place, and without a place.
TEST(CulledCandidateFinderTest, NearestBallsAreThoseOfThePlainSearch) {
    struct Case {
        const char* name;
        int spread;          // whole coordinates from -spread/2 to spread/2
        int otherKindEvery;  // one ball in so many is of the other kind
        bool strange;
        int kind = 1;  // the kind of the others
    };
    const Case cases[] = {
        {"crowd", 40, 2, false},
        {"sparse, far apart", 2000, 2, false},
        {"few of the other kind", 300, 97, false},
        {"one of the other kind", 40, ballCount + 1, false},
        {"all of kind 1", 40, 1, false},
        {"all of kind 2", 40, 1, false, 2},
        {"with balls at one place and without a place", 30, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::srand(21);
        Scene scene;
        for (int i = 0; i < ballCount; ++i) {
            scene.add(i % c.otherKindEvery == 1 ? 3 - c.kind : c.kind,
                      Vector3(whole(c.spread), whole(c.spread), whole(c.spread)));
        }
        if (c.strange) {
            scene.list[5]->setPosition(scene.list[6]->position());
            scene.list[40]->setPosition(Vector3(nan, 0.0f, 0.0f));
            scene.list[41]->setPosition(Vector3(0.0f, 1e30f, 0.0f));
        }
        CulledCandidateFinder culled;
        ExactCandidateFinder exact;
        culled.beginStep(scene.list);
        exact.beginStep(scene.list);
        for (std::size_t i = 0; i < scene.list.size(); ++i) {
            SCOPED_TRACE(i);
            // Each ball in turn moves, as a step moves it, and then kicks.
            if (std::rand() % 3 == 0) {
                scene.list[i]->setPosition(Vector3(whole(c.spread), whole(c.spread), whole(c.spread)));
            }
            // A ball kicked at the end of a pass has searched for the balls
            // near its motion first, once or a few times.
            for (int search = std::rand() % 3; search > 0; --search) {
                const Vector3 start = scene.list[i]->position();
                culled.nearBalls(i, {start, start + Vector3(whole(5), whole(5), whole(5)) * 0.1f, 3.0f});
            }
            // The step skips the ball's own kind; the other kind is asked too.
            for (const int skipped : {scene.list[i]->kind, 3 - scene.list[i]->kind}) {
                ASSERT_EQ(culled.nearestBall(scene.list, i, skipped),
                          exact.nearestBall(scene.list, i, skipped))
                    << "skipping kind " << skipped;
            }
            culled.ballDone(i, *scene.list[i]);
        }
    }
}

// The passes of one ball ask for the balls near it again and again from
// starts close by (a crowd's rounds and held passes), while now and then
// another ball moves (made room for, or done): each answer holds, in list
// order and where they stand now, every ball the motion may meet, and
// nothing else out of place.
TEST(CulledCandidateFinderTest, LaterPassesSeeTheOtherBallsWhereTheyStandNow) {
    std::srand(8);
    Scene scene;
    for (int i = 0; i < ballCount; ++i) {
        scene.add(i % 2 + 1, Vector3(whole(30), whole(12), whole(30)));
    }
    CulledCandidateFinder culled;
    culled.beginStep(scene.list);
    const std::size_t i = 0;
    Vector3 start(0.0f, 0.0f, 0.0f);
    for (int query = 0; query < 600; ++query) {
        SCOPED_TRACE(query);
        if (query % 23 == 3) {
            // Another ball moves next to ball i's path, or away from it.
            const std::size_t k = 1 + static_cast<std::size_t>(std::rand()) % (ballCount - 1);
            scene.list[k]->setPosition(query % 2 == 0 ? start + Vector3(whole(9), whole(9), whole(9))
                                                      : Vector3(whole(60), whole(20), whole(60)));
            culled.ballDone(k, *scene.list[k]);
        }
        start += Vector3(whole(3), whole(3), whole(3)) * (query % 5 == 0 ? 0.4f : 0.1f);
        const Vector3 end = start + Vector3(whole(5), whole(5), whole(5)) * 0.2f;
        const NearBalls near = culled.nearBalls(i, {start, end, 3.0f});
        std::set<std::uint32_t> given;
        std::uint32_t previous = 0;
        for (const NearBall& ball : near) {
            EXPECT_NE(ball.index, i);
            EXPECT_TRUE(given.empty() || ball.index > previous) << "ball " << ball.index << " out of order";
            previous = ball.index;
            given.insert(ball.index);
            const Vector3 place = scene.list[ball.index]->position();
            EXPECT_TRUE(ball.x == place.x && ball.y == place.y && ball.z == place.z) << "ball " << ball.index;
        }
        // Every ball within both radii of the path is there.
        const Vector3 path = end - start;
        for (std::size_t k = 1; k < scene.list.size(); ++k) {
            const Vector3 place = scene.list[k]->position();
            const float along = std::min(1.0f, std::max(0.0f, (place - start).dot(path) / path.dot(path)));
            const float distance =
                path.dot(path) > 0.0f ? (place - (start + path * along)).length() : (place - start).length();
            if (distance < 6.0f) {
                EXPECT_EQ(given.count(static_cast<std::uint32_t>(k)), 1u) << "ball " << k;
            }
        }
    }
}

// A ball lifted onto a tall pile searches again and again straight above
// its last search, by small and large steps, now and then sideways or back
// down, while now and then another ball of the pile moves: each answer
// holds, in list order and where they stand now, every ball within both
// radii of the start, and nothing else out of place.
TEST(CulledCandidateFinderTest, AClimbSeesEveryBallOfThePileAboutEachStart) {
    std::srand(21);
    Scene scene;
    Ball& climber = scene.add(1, Vector3(0.0f, 0.0f, 0.0f));
    for (int i = 1; i < ballCount; ++i) {
        scene.add(
            1, Vector3(0.5f * whole(20), 0.75f * static_cast<float>(i) + 0.1f * whole(10), 0.5f * whole(20)));
    }
    CulledCandidateFinder culled;
    culled.beginStep(scene.list);
    Vector3 start = climber.position();
    bool climbed = false;
    for (int query = 0; query < 400; ++query) {
        SCOPED_TRACE(query);
        if (query % 37 == 5) {
            const std::size_t k = 1 + static_cast<std::size_t>(std::rand()) % (ballCount - 1);
            scene.list[k]->setPosition(start + Vector3(whole(9), whole(9) + 6.0f, whole(9)));
            culled.ballDone(k, *scene.list[k]);
        }
        if (query % 29 == 11) {
            start += Vector3(0.1f * whole(5), 0.0f, 0.1f * whole(5));
        } else if (query % 31 == 17) {
            start.y -= 5.0f;
        } else {
            // From a hair to farther than a ball's size, as lifts go.
            const float steps[] = {0.001f, 0.4f, 3.0f, 6.0f, 11.5f, 25.0f};
            start.y += steps[std::rand() % 6];
            climbed = true;
        }
        const NearBalls near = culled.nearBalls(0, {start, start, 3.0f});
        std::set<std::uint32_t> given;
        std::uint32_t previous = 0;
        for (const NearBall& ball : near) {
            EXPECT_NE(ball.index, 0u);
            EXPECT_TRUE(given.empty() || ball.index > previous) << "ball " << ball.index << " out of order";
            previous = ball.index;
            given.insert(ball.index);
            const Vector3 place = scene.list[ball.index]->position();
            EXPECT_TRUE(ball.x == place.x && ball.y == place.y && ball.z == place.z) << "ball " << ball.index;
        }
        for (std::size_t k = 1; k < scene.list.size(); ++k) {
            if ((scene.list[k]->position() - start).length() < 6.0f) {
                EXPECT_EQ(given.count(static_cast<std::uint32_t>(k)), 1u) << "ball " << k;
            }
        }
    }
    EXPECT_TRUE(climbed);
}

// Two stacks of balls just made, side by side at one height, among balls
// placed before: a search from beside them, inside the box of their places
// or outside it, in reach of a stack or just beyond, holds every ball within
// both radii of its start, and its stacks taken apart are what nearBalls
// gives.
TEST(CulledCandidateFinderTest, SearchesBesideTheStacksSeeTheirMembers) {
    std::srand(5);
    Scene scene;
    for (int i = 0; i < ballCount; ++i) {
        const bool made = i >= ballCount / 2;
        Ball& ball = made ? scene.add(1, Vector3(i % 2 == 0 ? 0.0f : 30.0f, 120.0f, 0.0f))
                          : scene.add(1, Vector3(whole(60) + 15.0f, 120.0f + whole(30), whole(30)));
        ball.placed = !made;
    }
    const Vector3 starts[] = {{-5.9f, 120.0f, 0.0f}, {0.0f, 125.9f, 0.0f}, {15.0f, 120.0f, 0.0f},
                              {0.0f, 126.5f, 0.0f},  {3.0f, 124.0f, 3.0f}, {33.0f, 117.0f, -2.0f},
                              {30.0f, 140.0f, 0.0f}, {-7.0f, 120.0f, 0.0f}};
    CulledCandidateFinder culled;
    culled.beginStep(scene.list);
    for (const Vector3& start : starts) {
        SCOPED_TRACE(testing::Message() << start.x << " " << start.y << " " << start.z);
        const SphereMotion motion{start, start, 3.0f};
        const NearBalls grouped = culled.nearGroups(0, motion);
        std::vector<std::uint32_t> members;
        for (const NearBall& other : grouped) {
            members.push_back(other.index);
        }
        for (const NearStack* stack = grouped.firstStack; stack != grouped.lastStack; ++stack) {
            members.insert(members.end(), stack->first, stack->last);
        }
        std::sort(members.begin(), members.end());
        std::vector<std::uint32_t> flat;
        for (const NearBall& other : culled.nearBalls(0, motion)) {
            flat.push_back(other.index);
        }
        EXPECT_EQ(members, flat);
        for (std::size_t k = 1; k < scene.list.size(); ++k) {
            if ((scene.list[k]->position() - start).length() < 6.0f) {
                EXPECT_TRUE(std::binary_search(flat.begin(), flat.end(), static_cast<std::uint32_t>(k)))
                    << "ball " << k;
            }
        }
    }
}

// The first ball of another kind that the plain search meets keeps the
// kick's aim when its length is not a number, however near the others lie.
TEST(CulledCandidateFinderTest, AFirstTargetWithoutALengthIsKept) {
    Scene scene;
    scene.add(2, Vector3(nan, 0.0f, 0.0f));
    for (int i = 1; i < ballCount; ++i) {
        scene.add(i % 2 == 1 ? 1 : 2, Vector3(static_cast<float>(i % 20), 0.0f, static_cast<float>(i / 20)));
    }
    CulledCandidateFinder culled;
    culled.beginStep(scene.list);
    EXPECT_EQ(culled.nearestBall(scene.list, 1, scene.list[1]->kind), 0);
    EXPECT_EQ(culled.nearestBall(scene.list, 0, scene.list[0]->kind), 1);
}

// A wavy floor of small cells under a ball that falls onto it from above,
// straight or slanted: a pass meets far more distinct triangles than the
// finder recalls, and the ones on the sides of the tree's leaves come back
// from the query once for each leaf. The contact, and the sum of the
// normals of its simultaneous parts, is the plain finder's bit for bit.
TEST(CulledCandidateFinderTest, ManyTrianglesAndTheirRepeatsMergeAsThePlainFinderMergesThem) {
    TestLevel level;
    const auto height = [](float x, float z) { return 0.0004f * std::round(4.0f * std::sin(x + 2.0f * z)); };
    for (int i = 0; i < 48; ++i) {
        for (int j = 0; j < 48; ++j) {
            const float x = static_cast<float>(i) - 24.0f;
            const float z = static_cast<float>(j) - 24.0f;
            level.addQuad({x, height(x, z), z}, {x, height(x, z + 1), z + 1},
                          {x + 1, height(x + 1, z + 1), z + 1}, {x + 1, height(x + 1, z), z});
        }
    }
    ASSERT_TRUE(level.build());
    Scene scene;
    Ball& ball = scene.add(1, {0.0f, 0.0f, 0.0f});
    const float epsilon = PhysicsSettings().epsilon;
    std::size_t mostDistinct = 0;
    bool repeated = false;
    for (int k = 0; k < 60; ++k) {
        const Vector3 p0(-9.0f + 0.31f * static_cast<float>(k), 3.5f, 8.0f - 0.27f * static_cast<float>(k));
        const Vector3 p1 = p0 + Vector3(k % 3 == 0 ? 0.0f : 1.5f, -4.0f, k % 2 == 0 ? 0.0f : -1.0f);
        SCOPED_TRACE(testing::Message() << "from " << p0.x << " " << p0.y << " " << p0.z);
        ball.setPosition(p0);
        const SphereMotion motion{p0, p1, ball.radius};
        EarliestContact fast(epsilon);
        EarliestContact plain(epsilon);
        CulledCandidateFinder culled;
        culled.beginStep(scene.list);
        culled.findTriangles(level.root, 0, motion);
        culled.earliestTriangleContact(motion, fast);
        ExactCandidateFinder exact;
        exact.beginStep(scene.list);
        exact.findTriangles(level.root, 0, motion);
        exact.earliestTriangleContact(motion, plain);

        ASSERT_TRUE(plain.hit());
        EXPECT_EQ(std::memcmp(&fast.time, &plain.time, sizeof(float)), 0);
        const float fastSum[3] = {fast.normalSum.x, fast.normalSum.y, fast.normalSum.z};
        const float plainSum[3] = {plain.normalSum.x, plain.normalSum.y, plain.normalSum.z};
        EXPECT_EQ(std::memcmp(fastSum, plainSum, sizeof fastSum), 0);
        const std::set<Triangle*> distinct(culled.triangles().begin(), culled.triangles().end());
        mostDistinct = std::max(mostDistinct, distinct.size());
        repeated = repeated || distinct.size() < culled.triangles().size();
    }
    EXPECT_GT(mostDistinct, 64u);
    EXPECT_TRUE(repeated);
}

// A ball far above the level, as a pile's top leaves it, meets no triangle
// there, and back at the floor its contacts are the plain finder's again:
// the search up there keeps nothing that the next one near the floor reads.
TEST(CulledCandidateFinderTest, FarAboveTheLevelThereAreNoTrianglesAndBackDownThePlainOnes) {
    TestLevel level;
    level.addFloor(20.0f);
    ASSERT_TRUE(level.build());
    Scene scene;
    Ball& ball = scene.add(1, {0.0f, 0.0f, 0.0f});
    const float epsilon = PhysicsSettings().epsilon;
    CulledCandidateFinder culled;
    culled.beginStep(scene.list);
    ExactCandidateFinder exact;
    exact.beginStep(scene.list);
    const float heights[] = {3.5f, 5000.0f, 3.8f, 40.0f, 3.2f, 9.5f, 3.5f};
    for (const float height : heights) {
        SCOPED_TRACE(height);
        const Vector3 p0(0.3f, height, -0.2f);
        const SphereMotion motion{p0, p0 + Vector3(0.5f, -1.0f, 0.0f), ball.radius};
        ball.setPosition(p0);
        culled.findTriangles(level.root, 0, motion);
        exact.findTriangles(level.root, 0, motion);
        EXPECT_EQ(culled.triangles().empty(), exact.triangles().empty());
        EarliestContact fast(epsilon);
        EarliestContact plain(epsilon);
        culled.earliestTriangleContact(motion, fast);
        exact.earliestTriangleContact(motion, plain);
        EXPECT_EQ(fast.hit(), height < 5.0f);
        EXPECT_EQ(std::memcmp(&fast.time, &plain.time, sizeof(float)), 0);
        culled.findCrossable(level.root, p0, ball.radius);
        exact.findCrossable(level.root, p0, ball.radius);
        EXPECT_EQ(culled.triangles().empty(), exact.triangles().empty());
    }
}

// Copies of one wall beside a fan of 1200 slivers about the wall's corner:
// a leaf the tree cannot split.
void addWallsBesideAFan(TestLevel& level, int walls) {
    for (int i = 0; i < walls; ++i) {
        level.add({0.0f, 0.0f, -20.0f}, {0.0f, 30.0f, -20.0f}, {0.0f, 30.0f, 20.0f});
    }
    const int slivers = 1200;
    for (int i = 0; i < slivers; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / slivers;
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / slivers;
        level.add({0.0f, 0.0f, -20.0f}, {60.0f * std::cos(a1), 0.0f, -20.0f + 60.0f * std::sin(a1)},
                  {60.0f * std::cos(a0), 0.0f, -20.0f + 60.0f * std::sin(a0)});
    }
}

// A leaf the tree cannot split, copies of one wall beside a fan about the
// wall's corner: the moves out of a ball that the faces cut and turn along
// them end where they end with every triangle the plain query gives, though
// the culled finder hands on only those near the start.
TEST(CulledCandidateFinderTest, MovesStopAtTheFacesThePlainListStopsThemAt) {
    TestLevel level;
    addWallsBesideAFan(level, 400);
    ASSERT_TRUE(level.build());
    const float epsilon = PhysicsSettings().epsilon;
    const float radius = 3.0f;
    std::size_t fewer = 0;
    for (int k = 0; k < 200; ++k) {
        const float t = static_cast<float>(k);
        const Vector3 from(-12.0f + 0.13f * t, 2.0f + 0.11f * static_cast<float>(k % 50), -25.0f + 0.29f * t);
        const Vector3 to =
            from + Vector3(6.0f * std::sin(t), -4.0f + 3.0f * std::cos(1.7f * t), 5.0f * std::cos(t));
        SCOPED_TRACE(testing::Message() << "move " << k);
        const float reach = (to - from).length() + radius;
        CulledCandidateFinder culled;
        culled.findCrossable(level.root, from, reach);
        ExactCandidateFinder exact;
        exact.findCrossable(level.root, from, reach);
        Vector3 culledTo = to;
        Vector3 exactTo = to;
        EXPECT_EQ(slideBeforeFaces(culled.triangles(), from, culledTo, epsilon),
                  slideBeforeFaces(exact.triangles(), from, exactTo, epsilon));
        const float culledEnd[3] = {culledTo.x, culledTo.y, culledTo.z};
        const float exactEnd[3] = {exactTo.x, exactTo.y, exactTo.z};
        EXPECT_EQ(std::memcmp(culledEnd, exactEnd, sizeof culledEnd), 0);
        fewer += culled.triangles().size() < exact.triangles().size() ? 1 : 0;
    }
    EXPECT_GT(fewer, 100u);
}

}  // namespace

// Balls started inside the triangles of a leaf the tree cannot split (a fan
// of slivers with copies of a wall across it) and inside a stack of floors
// closer than a ball's radius, which pushes a ball up out of one after the
// other, farther than the culled finder's list near the start answers for:
// the pushes end where they end among every triangle the plain query gives,
// with the same refusals, though the culled finder starts with fewer.
TEST(CulledCandidateFinderTest, PushesOutOfTrianglesEndWhereThePlainListEndsThem) {
    TestLevel level;
    addWallsBesideAFan(level, 100);
    for (int i = 0; i < 8; ++i) {
        level.addFloor(4.0f, 2.5f * static_cast<float>(i));
    }
    ASSERT_TRUE(level.build());
    const float epsilon = PhysicsSettings().epsilon;
    const float radius = 3.0f;
    std::size_t fewer = 0;
    std::size_t widened = 0;
    for (int k = 0; k < 300; ++k) {
        const float t = static_cast<float>(k);
        // Over the fan and across the wall, and every fifth in the stack.
        const Vector3 start = k % 5 == 0
                                  ? Vector3(0.37f * std::sin(t), 0.5f + 0.009f * t, 0.41f * std::cos(t))
                                  : Vector3(-25.0f + 0.17f * t, 0.2f + 0.009f * t, -5.0f + 0.05f * t);
        const SphereMotion motion{start, start + Vector3(0.3f * std::sin(2.0f * t), -1.0f, 0.0f), radius};
        SCOPED_TRACE(testing::Message() << "start " << k);
        CulledCandidateFinder culled;
        culled.findPushable(level.root, motion);
        const std::size_t near = culled.triangles().size();
        ExactCandidateFinder exact;
        exact.findPushable(level.root, motion);
        Vector3 culledCentre = start;
        Vector3 exactCentre = start;
        int culledRefused = 0;
        int exactRefused = 0;
        EXPECT_EQ(culled.pushOutOfTriangles(culledCentre, radius, epsilon, &culledRefused),
                  exact.pushOutOfTriangles(exactCentre, radius, epsilon, &exactRefused));
        EXPECT_EQ(culledRefused, exactRefused);
        const float culledEnd[3] = {culledCentre.x, culledCentre.y, culledCentre.z};
        const float exactEnd[3] = {exactCentre.x, exactCentre.y, exactCentre.z};
        EXPECT_EQ(std::memcmp(culledEnd, exactEnd, sizeof culledEnd), 0);
        fewer += near < exact.triangles().size() ? 1 : 0;
        widened += culled.triangles().size() > near ? 1 : 0;
    }
    EXPECT_GT(fewer, 200u);
    EXPECT_GT(widened, 10u);
}

// Balls just made on a few places, many at each, among balls placed before:
// while they are placed one after the other, the near balls of each come as
// stacks and other balls that hold, taken apart, just what nearBalls gives
// (in list order, where the balls stand, the ball asked about never among
// them), and a ball done or moved leaves its stack for good.
TEST(CulledCandidateFinderTest, BallsMadeAtOnePlaceComeAsStacksOfTheBallsNearBallsGives) {
    std::srand(12);
    Scene scene;
    for (int i = 0; i < ballCount; ++i) {
        const bool made = i >= ballCount / 4;
        Ball& ball = made ? scene.add(1, Vector3(whole(2) * 3.0f, 120.0f, whole(3)))
                          : scene.add(1, Vector3(whole(20), 110.0f + whole(20), whole(20)));
        ball.placed = !made;
    }
    CulledCandidateFinder culled;
    culled.beginStep(scene.list);
    bool sawStacks = false;
    for (std::size_t i = ballCount / 4; i < scene.list.size(); ++i) {
        SCOPED_TRACE(i);
        Ball& ball = *scene.list[i];
        const Vector3 start = ball.position();
        const SphereMotion motion{start, start + Vector3(0.0f, static_cast<float>(i % 3), 0.0f), 3.0f};
        const NearBalls grouped = culled.nearGroups(i, motion);
        std::vector<std::uint32_t> members;
        for (const NearBall& other : grouped) {
            members.push_back(other.index);
        }
        for (const NearStack* stack = grouped.firstStack; stack != grouped.lastStack; ++stack) {
            sawStacks = true;
            EXPECT_TRUE(std::is_sorted(stack->first, stack->last));
            for (const std::uint32_t* k = stack->first; k != stack->last; ++k) {
                const Vector3 place = scene.list[*k]->position();
                EXPECT_TRUE(place.x == stack->x && place.y == stack->y && place.z == stack->z);
                members.push_back(*k);
            }
        }
        std::sort(members.begin(), members.end());
        const NearBalls flat = culled.nearBalls(i, motion);
        EXPECT_FALSE(flat.hasStacks());
        std::vector<std::uint32_t> expected;
        for (const NearBall& other : flat) {
            expected.push_back(other.index);
        }
        EXPECT_EQ(members, expected);
        EXPECT_EQ(std::count(expected.begin(), expected.end(), static_cast<std::uint32_t>(i)), 0);
        // Placed somewhere else; now and then a later ball is moved too.
        ball.setPosition(start + Vector3(0.0f, 7.0f + static_cast<float>(i % 5), 0.0f));
        culled.ballDone(i, ball);
        if (i % 11 == 0 && i + 5 < scene.list.size()) {
            Ball& later = *scene.list[i + 5];
            later.setPosition(later.position() + Vector3(0.5f, 0.0f, 0.0f));
            culled.ballDone(i + 5, later);
        }
    }
    EXPECT_TRUE(sawStacks);
}
