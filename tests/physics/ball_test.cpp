/*
 * Checks how a ball starts, when it counts as resting, and how it deals with the painter that
 * makes, draws and releases its texture. The start tests replay the C random generator from the
 * same seed, so they depend on the exact number and order of draws in the constructor. The rest
 * tests call isAtRest once per velocity, because each call changes the ball's count. The painter
 * tests install a recording painter before making balls, then compare what it wrote down; the
 * installed painter is state shared by all balls made later, so their fixture removes it after
 * each test.
 */
#include "physics/ball.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

TEST(BallTest, StartValuesComeFromFiveDrawsInOrderZXThenVelocityZYX) {
    for (unsigned seed : {1u, 7u, 12345u, 4000000000u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        float draws[5];
        for (float& draw : draws) {
            // The remainder is 0 to 29, so a draw of 0 gives -15 and one of 29 gives 14.
            draw = static_cast<float>(std::rand() % 30 - 15);
        }
        // The sixth value of the sequence. After seeding again, the generator yields it next only
        // if the constructor took exactly five.
        const int after = std::rand();

        std::srand(seed);
        Ball ball(3.0f, 2);
        // Exact: whole numbers from -15 to 14 are floats exactly.
        EXPECT_EQ(ball.position(), Vector3(draws[1], 120.0f, draws[0]));
        EXPECT_EQ(ball.velocity(), Vector3(draws[4], draws[3], draws[2]));
        EXPECT_EQ(std::rand(), after) << "the ball drew other than five values";
        EXPECT_EQ(ball.radius, 3.0f);
        EXPECT_EQ(ball.kind, 2);
        EXPECT_EQ(ball.restCount, 0);
        EXPECT_EQ(ball.restLimit, 5);
    }
}

TEST(BallTest, StartValuesAreWholeNumbersFromMinus15To14) {
    std::srand(99);
    for (int i = 0; i < 500; ++i) {
        Ball ball(3.0f, 1);
        const Vector3 p = ball.position();
        const Vector3 v = ball.velocity();
        for (float value : {p.x, p.z, v.x, v.y, v.z}) {
            ASSERT_GE(value, -15.0f);
            ASSERT_LE(value, 14.0f);
            // The cast to int drops any fraction, so 3.5 would become 3 and differ. The range
            // checks come first and keep the cast within what an int holds.
            ASSERT_EQ(value, static_cast<float>(static_cast<int>(value)));
        }
        ASSERT_EQ(p.y, 120.0f);
    }
}

TEST(BallTest, RestsFromTheFifthSlowTestInARowOn) {
    const float threshold = 2.0f;
    const Vector3 slow(0.0f, -1.0f, 0.5f);
    const Vector3 atThreshold(0.0f, 2.0f, 0.0f);  // length exactly 2
    const Vector3 fast(0.0f, 2.001f, 0.0f);
    // The two lists run in parallel: atRest[i] is the answer expected right after velocities[i] is
    // set, so they must be equally long.
    struct Case {
        const char* name;
        std::vector<Vector3> velocities;
        std::vector<bool> atRest;
    };
    // In the third case four slow tests bring the count to 4, the fast one clears it, and the next
    // five raise it from 1 to 5, so only the tenth answer is true.
    const Case cases[] = {
        {"five slow",
         {slow, slow, slow, slow, slow, slow, slow},
         {false, false, false, false, true, true, true}},
        {"exactly the threshold is slow",
         {atThreshold, atThreshold, atThreshold, atThreshold, atThreshold},
         {false, false, false, false, true}},
        {"a fast test starts the count again",
         {slow, slow, slow, slow, fast, slow, slow, slow, slow, slow},
         {false, false, false, false, false, false, false, false, false, true}},
        {"fast after rest",
         {slow, slow, slow, slow, slow, fast, slow},
         {false, false, false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ball ball(3.0f, 1);
        for (std::size_t i = 0; i < c.velocities.size(); ++i) {
            SCOPED_TRACE(i);
            ball.setVelocity(c.velocities[i]);
            EXPECT_EQ(ball.isAtRest(threshold), c.atRest[i]);
        }
    }
}

TEST(BallTest, CountOfSlowTestsKeepsGrowingAndAFastOneClearsIt) {
    Ball ball(3.0f, 1);
    ball.setVelocity(zeroVector);
    // Twelve calls go well past the limit of 5, showing that reaching it neither caps nor resets
    // the count.
    for (int i = 0; i < 12; ++i) {
        ball.isAtRest(2.0f);
    }
    EXPECT_EQ(ball.restCount, 12);
    ball.setVelocity(Vector3(30.0f, 0.0f, 0.0f));
    EXPECT_FALSE(ball.isAtRest(2.0f));
    EXPECT_EQ(ball.restCount, 0);
}

TEST(BallTest, WithoutAPainterItMovesButHasNoTextureAndDrawsNothing) {
    Ball* ball = new Ball(3.0f, 1);
    ball->setPosition(Vector3(1.0f, 2.0f, 3.0f));
    ball->setVelocity(Vector3(-4.0f, 5.0f, -6.0f));
    EXPECT_EQ(ball->position(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(ball->velocity(), Vector3(-4.0f, 5.0f, -6.0f));
    EXPECT_EQ(ball->texture(), 0u);
    ball->draw(Vector3(1.0f, 1.0f, 1.0f), 0);
    Renderable* renderable = ball;
    delete renderable;  // through the virtual destructor, as the scene does
}

// Hands out texture names kind * 100 + n, or 0 for the kinds it cannot read,
// and writes down what it is asked.
class RecordingPainter : public Ball::Painter {
public:
    explicit RecordingPainter(std::vector<int> unreadableKinds = {})
        : unreadable(std::move(unreadableKinds)) {}

    unsigned makeTexture(int kind) override {
        kinds.push_back(kind);
        if (std::find(unreadable.begin(), unreadable.end(), kind) != unreadable.end()) {
            return 0;
        }
        // The request is already in kinds here, so n starts at 1, and unreadable requests use up a
        // number too. Two balls of kind 1 get 101 and 102.
        return static_cast<unsigned>(kind * 100) + static_cast<unsigned>(kinds.size());
    }
    void releaseTexture(unsigned texture) override { released.push_back(texture); }
    void draw(const Ball& ball) override { drawn.push_back(&ball); }

    std::vector<int> unreadable;
    std::vector<int> kinds;
    std::vector<unsigned> released;
    std::vector<const Ball*> drawn;
};

class BallPainterTest : public ::testing::Test {
protected:
    // The painters are locals of the test body and are gone by now; a ball made later must not
    // pick up a pointer to one.
    void TearDown() override { Ball::installPainter(nullptr); }
};

TEST_F(BallPainterTest, EachBallGetsItsOwnTextureIsDrawnByItsPainterAndGivesTheTextureBackOnce) {
    RecordingPainter painter({2});
    Ball::installPainter(&painter);
    auto* first = new Ball(3.0f, 1);
    auto* second = new Ball(3.0f, 1);
    auto* unreadable = new Ball(3.0f, 2);
    EXPECT_EQ(painter.kinds, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(first->texture(), 101u);
    EXPECT_EQ(second->texture(), 102u);
    EXPECT_EQ(unreadable->texture(), 0u);

    for (Renderable* ball : std::vector<Renderable*>{second, unreadable, first}) {
        ball->draw(Vector3(1.0f, 1.0f, 1.0f), 3);
    }
    // A ball without a texture is still drawn: white.
    EXPECT_EQ(painter.drawn, (std::vector<const Ball*>{second, unreadable, first}));

    for (Renderable* ball : std::vector<Renderable*>{second, unreadable, first}) {
        delete ball;
    }
    // Three balls were deleted but only two names come back: texture 0 is not released.
    EXPECT_EQ(painter.released, (std::vector<unsigned>{102u, 101u}));
}

TEST_F(BallPainterTest, ABallKeepsThePainterItWasMadeWith) {
    RecordingPainter before;
    Ball* headless = new Ball(3.0f, 1);
    Ball::installPainter(&before);
    Ball* made = new Ball(3.0f, 1);
    RecordingPainter after;
    Ball::installPainter(&after);

    headless->draw(Vector3(1.0f, 1.0f, 1.0f), 0);
    made->draw(Vector3(1.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(before.drawn, (std::vector<const Ball*>{made}));
    // The destructor hands the texture back to the ball's painter, so the ball must go while that
    // painter still exists.
    delete made;
    delete headless;

    EXPECT_EQ(before.released, (std::vector<unsigned>{101u}));
    EXPECT_TRUE(after.kinds.empty());
    EXPECT_TRUE(after.drawn.empty());
    EXPECT_TRUE(after.released.empty());
}

}  // namespace
