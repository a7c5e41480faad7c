/*
 * Checks FrameTimer against fixed clock readings, so the expected step lengths are exact and need
 * no waiting. script has to run before the timer is used, because the list and the position in it
 * are shared by the tests. The last test sleeps for real, to check the wall clock behind
 * elapsedMilliseconds.
 */
#include "app/frame_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// A clock that hands out the readings of a script, one per call.
std::vector<int> readings;
size_t nextReading = 0;

// at() throws once the list is used up, so a timer that reads the clock more often than scripted
// fails its test.
int scriptedClock() { return readings.at(nextReading++); }

void script(std::vector<int> values) {
    readings = std::move(values);
    nextReading = 0;
}

}  // namespace

TEST(FrameTimerTest, StepIsTheElapsedTimeUpToTheBound) {
    struct Case {
        const char* name;
        int start;
        int now;
        double expected;
    };
    const Case cases[] = {
        {"10 ms", 1000, 1010, 0.01},
        {"no time", 500, 500, 0.0},
        {"exactly the bound", 0, 50, 0.05},
        {"just above the bound", 0, 51, 0.05},
        {"2 s, window dragged", 3000, 5000, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // start takes the first reading and step the other two: one to measure by, one as the base
        // of the next step.
        script({c.start, c.now, c.now});
        FrameTimer timer(scriptedClock);
        timer.start();
        EXPECT_DOUBLE_EQ(timer.step(), c.expected);
    }
}

TEST(FrameTimerTest, TheNextStepCountsFromTheSecondReading) {
    // start at 0; the step reads 100 and then 130; the next step reads 140.
    script({0, 100, 130, 140, 140});
    FrameTimer timer(scriptedClock);
    timer.start();
    EXPECT_EQ(timer.step(), 0.05);
    EXPECT_EQ(timer.lastClock, 130);
    EXPECT_DOUBLE_EQ(timer.step(), 0.01);
}

TEST(FrameTimerTest, AnUnstartedTimerMeasuresFromZero) {
    script({20, 20});
    FrameTimer timer(scriptedClock);
    EXPECT_EQ(timer.lastClock, 0);
    EXPECT_EQ(timer.maxStep, 0.05);
    EXPECT_DOUBLE_EQ(timer.step(), 0.02);
}

TEST(FrameTimerTest, TheClockCountsWallTimeWhileTheProcessWaits) {
    // A processor-time clock would stand still here.
    const int before = elapsedMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const int after = elapsedMilliseconds();
    EXPECT_GE(before, 0);
    EXPECT_GE(after - before, 60);
}
