#pragma once

#include <ostream>
#include <vector>

#include "level_load_bench.h"

// The figures of one ball count at one time step. Times are milliseconds of
// simulation per frame; a negative time was not measured.
struct FrameFigures {
    int balls = 0;
    double step = 0.0;
    int frames = 0;
    int bruteFrames = 0;
    double ourMs = 0.0;
    double bruteMs = -1.0;
    double bulletMs = -1.0;
    // The exact tests alone, as the step calls them: the seven of each
    // triangle that a pass can reach (sweepTriangle), and with the balls
    // also the sweep against each ball within reach (sweepBall).
    double floorMs = -1.0;
    double ballFloorMs = -1.0;
    double allocationsPerFrame = 0.0;
    // Whether the counts below were taken (the bench's --no-counts skips them).
    bool counted = false;
    double passesPerBallFrame = 0.0;
    double queriesPerPass = 0.0;     // more than 1 where a pass pushes a ball out and asks again
    double candidatesPerPass = 0.0;  // the plain query's answers about the pass, repeats included
    double testedShare = 0.0;        // candidates that the query hands on as within reach
    double reachShare = 0.0;         // candidates whose bounds meet the swept sphere's box
    double ballReachShare = 0.0;     // ball sweeps against balls within reach, of all ball sweeps
    double reachMisses = 0.0;        // passes whose reachable set missed a contact; 0 when the floor is sound
    bool repeatable = false;         // a second run from the same seed ended bit for bit equal
    // Over the timed frames: resting balls kicked, and balls put back after
    // falling through the level (for Bullet, its tunnelling); -1 not measured.
    long long ourKicks = -1;
    long long ourPutBacks = -1;
    long long bulletKicks = -1;
    long long bulletPutBacks = -1;
    long long bulletCrossings = -1;  // steps in which a sphere's centre went through a triangle
};

// A readable table: one line per ball count and step, ratios beside the times.
void printTable(std::ostream& out, const std::vector<FrameFigures>& frames, const LoadFigures* load);

// Long CSV: metric,balls,step,value. Load figures have balls and step empty.
void printCsv(std::ostream& out, const std::vector<FrameFigures>& frames, const LoadFigures* load);
