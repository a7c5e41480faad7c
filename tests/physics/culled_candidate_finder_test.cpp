#include "physics/culled_candidate_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "physics/ball.h"
#include "physics/exact_candidate_finder.h"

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

// The kick's target through the cubes is the plain search's, among crowds
// and sparse scenes, with balls at equal lengths (whole coordinates on a
// small lattice), at the very same place, and without a place.
TEST(CulledCandidateFinderTest, KickTargetsAreThoseOfThePlainSearch) {
    struct Case {
        const char* name;
        int spread;        // whole coordinates from -spread/2 to spread/2
        int kindTwoEvery;  // one ball in so many is of kind 2
        bool strange;
    };
    const Case cases[] = {
        {"crowd", 40, 2, false},
        {"sparse, far apart", 2000, 2, false},
        {"few of the other kind", 300, 97, false},
        {"none of the other kind", 40, ballCount + 1, false},
        {"with balls at one place and without a place", 30, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::srand(21);
        Scene scene;
        for (int i = 0; i < ballCount; ++i) {
            scene.add(i % c.kindTwoEvery == 1 ? 2 : 1,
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
            ASSERT_EQ(culled.kickTarget(scene.list, i), exact.kickTarget(scene.list, i));
            culled.ballDone(i, *scene.list[i]);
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
    EXPECT_EQ(culled.kickTarget(scene.list, 1), 0);
    EXPECT_EQ(culled.kickTarget(scene.list, 0), 1);
}

}  // namespace
