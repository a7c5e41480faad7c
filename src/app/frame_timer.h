#pragma once

// Wall-clock milliseconds since the program started. The C runtime's clock()
// counts processor time on some platforms, which would slow the simulation
// down whenever the process waits for the display.
int elapsedMilliseconds();

// Hands out the time step of each frame, measured on the clock and never
// larger than maxStep.
class FrameTimer {
public:
    using Clock = int (*)();

    // An unstarted timer; the clock can be replaced for tests.
    explicit FrameTimer(Clock clock = elapsedMilliseconds);

    // Measures the next step from now.
    void start();

    // Seconds since the previous step (or start), at most maxStep. The clock
    // is read a second time after the difference is taken, so the time spent
    // here counts towards the next step.
    double step();

    int lastClock = 0;
    double maxStep = 0.05;
    Clock clock;
};
