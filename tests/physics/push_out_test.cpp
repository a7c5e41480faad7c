#include "physics/push_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "level/triangle.h"
#include "physics/sweep.h"
#include "physics/test_level.h"
#include "test_support.h"

namespace {

constexpr float epsilon = 0.001f;

TEST(PushOutTest, MovesACentreThatStartsInsideToRadiusPlusEpsilon) {
    TestLevel level;
    // Facing up, corners (0,0,0), (0,0,10), (10,0,0).
    const Triangle& triangle = level.add({0, 0, 0}, {0, 0, 10}, {10, 0, 0});
    const float r = 3.0f;
    const float eps = epsilon;
    struct Case {
        Vector3 centre;
        bool moves;
        Vector3 expected;
        const char* why;
    };
    const Case cases[] = {
        {{2, 1, 2}, true, {2, r + eps, 2}, "above the face: straight up"},
        {{5, 1, -1}, true, {5, 0, 0}, "beyond edge A-C: away from the edge"},
        {{-1, 1, -1}, true, {0, 0, 0}, "beyond corner A: away from the corner"},
        {{2, 2.999f, 2}, true, {2, r + eps, 2}, "a hair inside"},
        {{2, 3.0f, 2}, false, {2, 3.0f, 2}, "exactly at the radius: not inside"},
        {{2, -1, 2}, false, {2, -1, 2}, "behind the plane"},
        {{2, 0, 2}, false, {2, 0, 2}, "on the plane: no side to push to"},
        {{-2.5f, 1, -2.5f}, false, {-2.5f, 1, -2.5f}, "beyond the corner by more than the radius"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Vector3 centre = c.centre;
        EXPECT_EQ(pushOut(triangle, centre, r, epsilon), c.moves);
        if (!c.moves) {
            EXPECT_EQ(centre, c.expected);
            continue;
        }
        EXPECT_NEAR(distanceToTriangle(triangle, centre), r + eps, 1e-5f);
        // Along the line from the nearest point (c.expected holds it for the
        // edge and corner cases) through the old centre.
        if (c.expected.y == 0.0f) {
            Vector3 along = c.centre - c.expected;
            along.normalize();
            expectNear(centre, c.expected + along * (r + eps), 1e-5f);
        } else {
            expectNear(centre, c.expected, 1e-5f);
        }
    }
}

TEST(PushOutTest, EveryCornerOrderAndSideGiveTheSameNearestPoint) {
    // The same triangle in its three facing-up orders: the nearest point, and
    // so the new centre, does not depend on which corner comes first.
    TestLevel level;
    const Vector3 a(0, 0, 0), b(1, 2, 9), c(8, -1, 1);
    level.add(a, b, c);
    level.add(b, c, a);
    level.add(c, a, b);
    const Vector3 n = level.list[0]->normal();
    const Vector3 starts[] = {
        a + n * 1.0f + (a - b) * 0.05f,              // beyond corner a
        (a + b) * 0.5f + n * 0.5f - (c - a) * 0.1f,  // beyond edge a-b
        (a + b + c) * (1.0f / 3.0f) + n * 2.0f,      // above the face
    };
    for (const Vector3& start : starts) {
        Vector3 first = start;
        ASSERT_TRUE(pushOut(*level.list[0], first, 3.0f, epsilon));
        EXPECT_NEAR(distanceToTriangle(*level.list[0], first), 3.001f, 1e-5f);
        for (const Triangle* triangle : level.list) {
            Vector3 centre = start;
            ASSERT_TRUE(pushOut(*triangle, centre, 3.0f, epsilon));
            expectNear(centre, first, 1e-4f);
        }
    }
}

}  // namespace

namespace {

// The balls that hold a centre, one after the other in list order as a
// plain loop over them takes them, for the pushes out of a crowd.
bool plainInside(const NearBall& other, const Vector3& start, const Vector3& centre, float radius) {
    const Vector3 otherCentre(other.x, other.y, other.z);
    const float reach = radius + other.radius - epsilon;
    return expandedDistanceSquared(start, otherCentre) - reach * reach < 0.0f &&
           expandedDistanceSquared(centre, otherCentre) - reach * reach < 0.0f;
}

bool plainPushOutOfBalls(const std::vector<NearBall>& balls, Vector3& centre, float radius) {
    const Vector3 start = centre;
    bool moved = false;
    for (const NearBall& other : balls) {
        if (!plainInside(other, start, centre, radius)) {
            continue;
        }
        const Vector3 otherCentre(other.x, other.y, other.z);
        // Out to epsilon / 2 short of the sum of the radii.
        const float target = radius + other.radius - epsilon / 2.0f;
        const Vector3 away = centre - otherCentre;
        const float distance = away.length();
        if (distance > 0.0f) {
            if (!(distance < target)) {
                continue;
            }
            centre = otherCentre + away * (target / distance);
        } else {
            centre = otherCentre + Vector3(0.0f, target, 0.0f);
        }
        moved = true;
    }
    return moved;
}

bool plainLiftOntoBalls(const std::vector<NearBall>& balls, Vector3& centre, float radius, int direction) {
    const Vector3 start = centre;
    bool moved = false;
    for (const NearBall& other : balls) {
        if (!plainInside(other, start, centre, radius)) {
            continue;
        }
        const Vector3 away = centre - Vector3(other.x, other.y, other.z);
        const float contact = radius + other.radius;
        const float over = std::sqrt(std::max(0.0f, contact * contact - (away.x * away.x + away.z * away.z)));
        const float y = direction > 0 ? other.y + over : other.y - over;
        if (!(direction > 0 ? y > centre.y : y < centre.y)) {
            continue;
        }
        centre.y = y;
        moved = true;
    }
    return moved;
}

bool sameBits(const Vector3& a, const Vector3& b) {
    const float first[3] = {a.x, a.y, a.z};
    const float second[3] = {b.x, b.y, b.z};
    return std::memcmp(first, second, sizeof(first)) == 0;
}

// The push out of the view's balls from the start, and the lifts onto them
// up and down, move a ball of radius 3 as the plain loops over the balls
// in list order do, to the same bits.
void expectPlainPushAndLift(const NearBalls& view, const std::vector<NearBall>& balls, const Vector3& start) {
    Vector3 pushed = start;
    Vector3 plainPushed = start;
    EXPECT_EQ(pushOutOfBalls(view, pushed, 3.0f, epsilon), plainPushOutOfBalls(balls, plainPushed, 3.0f));
    EXPECT_TRUE(sameBits(pushed, plainPushed));
    for (const int direction : {1, -1}) {
        Vector3 lifted = start;
        Vector3 plainLifted = start;
        EXPECT_EQ(liftOntoBalls(view, lifted, 3.0f, epsilon, direction),
                  plainLiftOntoBalls(balls, plainLifted, 3.0f, direction));
        EXPECT_TRUE(sameBits(lifted, plainLifted));
    }
}

}  // namespace

// A crowd made at whole places, some balls at the very place of the
// centre, of other radii or without a place: the pushes out of it and the
// lifts onto it take the balls that a plain loop takes, in its order, to
// the same bits, however long the list (the balls are looked at four at a
// time, and the last few one by one).
TEST(PushOutTest, PushesOutOfACrowdAsAPlainLoopDoes) {
    std::srand(7);
    const auto whole = [](int values) { return static_cast<float>(std::rand() % values - values / 2); };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const std::size_t count = static_cast<std::size_t>(round % 23);
        std::vector<NearBall> balls;
        for (std::size_t k = 0; k < count; ++k) {
            const int pick = std::rand() % 10;
            const float radius = pick == 0 ? 1.5f : 3.0f;
            NearBall ball{static_cast<std::uint32_t>(k), whole(9), whole(3) + 120.0f, whole(9), radius};
            if (pick == 1) {
                ball.x = 0.0f;
                ball.y = 120.0f;
                ball.z = 0.0f;
            } else if (pick == 2) {
                ball.y = std::numeric_limits<float>::quiet_NaN();
            }
            balls.push_back(ball);
        }
        const NearBalls view{balls.data(), balls.data() + balls.size()};
        expectPlainPushAndLift(view, balls,
                               Vector3(round % 3 == 0 ? 0.0f : 0.25f * whole(9), 120.0f, 0.5f * whole(5)));
    }
}

// Balls made on few places, many at each, the centre among them: handed on
// as stacks (those at one place once, with their indices), with the other
// balls between them in list order, they are pushed out of and lifted onto
// as a plain loop over every ball does it, to the same bits.
TEST(PushOutTest, StacksOfBallsAtOnePlaceMoveTheCentreAsTheirBallsOneByOne) {
    std::srand(11);
    const auto whole = [](int values) { return static_cast<float>(std::rand() % values - values / 2); };
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        // A few places on a small lattice (so that balls hold the centre
        // from several sides), one of them the start's own.
        std::vector<NearBall> places;
        const int placeCount = 1 + round % 7;
        for (int p = 0; p < placeCount; ++p) {
            places.push_back({0, whole(7), 120.0f + (round % 4 == 0 ? whole(3) : 0.0f), whole(7), 3.0f});
        }
        places[0].x = 0.0f;
        places[0].y = 120.0f;
        places[0].z = 0.0f;
        std::vector<NearBall> balls;
        const std::size_t count = 2 + static_cast<std::size_t>(round % 40);
        for (std::size_t k = 0; k < count; ++k) {
            NearBall ball = places[static_cast<std::size_t>(std::rand() % placeCount)];
            if (std::rand() % 3 == 0) {
                // Now and then a ball of a place of its own.
                ball.x = 0.25f * whole(41);
                ball.y = 120.0f + 0.25f * whole(9);
                ball.z = 0.25f * whole(41);
            }
            ball.index = static_cast<std::uint32_t>(k);
            balls.push_back(ball);
        }
        // The view: every place that two or more balls share as a stack.
        std::vector<NearBall> singles;
        std::vector<std::vector<std::uint32_t>> members;
        std::vector<NearBall> stackPlaces;
        for (const NearBall& ball : balls) {
            std::size_t sharing = 0;
            for (const NearBall& other : balls) {
                sharing +=
                    sameBits(Vector3(ball.x, ball.y, ball.z), Vector3(other.x, other.y, other.z)) ? 1 : 0;
            }
            if (sharing < 2) {
                singles.push_back(ball);
                continue;
            }
            std::size_t s = 0;
            while (s < stackPlaces.size() &&
                   !sameBits(Vector3(ball.x, ball.y, ball.z),
                             Vector3(stackPlaces[s].x, stackPlaces[s].y, stackPlaces[s].z))) {
                ++s;
            }
            if (s == stackPlaces.size()) {
                stackPlaces.push_back(ball);
                members.emplace_back();
            }
            members[s].push_back(ball.index);
        }
        std::vector<NearStack> stacks;
        for (std::size_t s = 0; s < stackPlaces.size(); ++s) {
            const NearBall& place = stackPlaces[s];
            stacks.push_back({place.x, place.y, place.z, place.radius, members[s].data(),
                              members[s].data() + members[s].size()});
        }
        const NearBalls view{singles.data(), singles.data() + singles.size(), stacks.data(),
                             stacks.data() + stacks.size()};
        expectPlainPushAndLift(view, balls,
                               Vector3(round % 3 == 0 ? 0.0f : 0.25f * whole(9), 120.0f, 0.25f * whole(9)));
    }
}
