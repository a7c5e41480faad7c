// The keys of a run: the positions of the keyed frames as they are, and a
// put-back shown as a jump between two keys close together.
#include "flight_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/ball.h"

namespace {

class FlightRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            owned.push_back(std::make_unique<Ball>(3.0f, 1 + i));
            balls.push_back(owned.back().get());
        }
    }

    void place(std::size_t ball, float x, float y, float z) { balls[ball]->setPosition(Vector3(x, y, z)); }

    std::vector<std::unique_ptr<Ball>> owned;
    std::vector<Ball*> balls;
};

TEST_F(FlightRecorderTest, KeysHoldThePositionsOfTheirFramesAndShareTheirTimes) {
    FlightRecorder recorder(2, 3);
    for (int frame = 1; frame <= 3; ++frame) {
        place(0, 1.0f * frame, 50.0f - frame, 0.1f);
        place(1, -2.0f, 30.0f, 0.25f * frame);
        recorder.afterStep(balls, false);
        recorder.key(frame / 60.0, balls);
    }
    ASSERT_EQ(recorder.keyCount(), 3u);
    EXPECT_EQ(recorder.times(), (std::vector<float>{1 / 60.0f, 2 / 60.0f, 3 / 60.0f}));
    EXPECT_EQ(recorder.positions(0), (std::vector<float>{1, 49, 0.1f, 2, 48, 0.1f, 3, 47, 0.1f}));
    EXPECT_EQ(recorder.positions(1), (std::vector<float>{-2, 30, 0.25f, -2, 30, 0.5f, -2, 30, 0.75f}));
    EXPECT_FALSE(recorder.jumps(0));
    EXPECT_TRUE(recorder.sound());
}

TEST_F(FlightRecorderTest, APutBackJumpsInsteadOfSliding) {
    struct Case {
        const char* why;
        double keyStep;    // seconds between keys
        int putBackFrame;  // the frame whose step put ball 0 back
        bool putBackSaid;  // whether the step's counters said a put-back happened
        float heldTime;    // when the held key lies, -1 for none
    };
    const Case cases[] = {
        {"a put-back between keys", 0.1, 3, true, 0.299f},
        {"keys closer than two milliseconds", 0.001, 3, true, 0.0025f},
        {"a rise that no put-back made", 0.1, 3, false, -1.0f},
        {"a put-back before the first key", 0.1, 1, true, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FlightRecorder recorder(2, 4);
        for (int frame = 1; frame <= 4; ++frame) {
            const bool back = frame >= c.putBackFrame;
            place(0, 5.0f, back ? 120.0f : -20.0f - frame, 0.0f);
            place(1, 0.0f, 40.0f, 0.0f);
            recorder.afterStep(balls, c.putBackSaid && frame == c.putBackFrame);
            // Frame 1's key only comes when it is not the put-back frame, so
            // that a put-back before any key can be tried.
            if (frame > 1 || c.putBackFrame != 1) {
                recorder.key(frame * c.keyStep, balls);
            }
        }
        EXPECT_FALSE(recorder.jumps(1));
        const FlightRecorder::Track track = recorder.track(0);
        if (c.heldTime < 0.0f) {
            EXPECT_FALSE(recorder.jumps(0));
            EXPECT_EQ(track.times, recorder.times());
            EXPECT_EQ(track.positions, recorder.positions(0));
            continue;
        }
        ASSERT_TRUE(recorder.jumps(0));
        // Keys 1 and 2, the held key with key 2's place, then keys 3 and 4.
        const std::vector<float>& keys = recorder.positions(0);
        ASSERT_EQ(track.times.size(), 5u);
        EXPECT_FLOAT_EQ(track.times[2], c.heldTime);
        EXPECT_EQ(track.times[3], recorder.times()[2]);
        EXPECT_LT(track.times[1], track.times[2]);
        std::vector<float> expected(keys.begin(), keys.begin() + 6);
        expected.insert(expected.end(), keys.begin() + 3, keys.begin() + 6);
        expected.insert(expected.end(), keys.begin() + 6, keys.end());
        EXPECT_EQ(track.positions, expected);
    }
}

TEST_F(FlightRecorderTest, APlaceNotFiniteHoldsTheLastKey) {
    FlightRecorder recorder(2, 3);
    place(1, 1.0f, 2.0f, 3.0f);
    place(0, NAN, 0.0f, 0.0f);
    recorder.key(0.0, balls);
    place(0, 4.0f, 5.0f, 6.0f);
    recorder.key(0.1, balls);
    place(0, 0.0f, INFINITY, 0.0f);
    recorder.key(0.2, balls);
    EXPECT_EQ(recorder.positions(0), (std::vector<float>{0, 0, 0, 4, 5, 6, 4, 5, 6}));
    EXPECT_EQ(recorder.heldKeys(), 2);
    EXPECT_TRUE(recorder.sound());
}

TEST_F(FlightRecorderTest, TimesThatAFloatCannotTellApartAreNotSound) {
    FlightRecorder still(2, 2);
    still.key(1000.0, balls);
    still.key(1000.0 + 1e-9, balls);
    EXPECT_FALSE(still.sound());
}

}  // namespace
