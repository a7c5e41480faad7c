/*
 * Measures frame times on a steady clock and caps each step, so a long stall slows the simulation
 * instead of causing one large jump.
 */
#include "app/frame_timer.h"

#include <chrono>

namespace {

// Taken while the program's static objects are set up, before main runs.
const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

constexpr double secondsPerTick = 0.001;

}  // namespace

int elapsedMilliseconds() {
    auto elapsed = std::chrono::steady_clock::now() - startTime;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

FrameTimer::FrameTimer(Clock clock) : clock(clock) {}

void FrameTimer::start() { lastClock = clock(); }

double FrameTimer::step() {
    int now = clock();
    double elapsed = (now - lastClock) * secondsPerTick;
    lastClock = clock();
    // With the default maxStep of 0.05, a frame of 200 ms yields 0.05 and the other 0.15 s are
    // dropped.
    return elapsed <= maxStep ? elapsed : maxStep;
}
