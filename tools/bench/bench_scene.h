#pragma once

#include <string>
#include <vector>

#include "math/vector3.h"
#include "physics/world.h"

class Ball;

// The level twice: in a world with the octree that the program builds, and
// in one whose tree is a single leaf holding every triangle (brute force).
struct BenchLevel {
    World octree;
    World bruteForce;
};

// Reads the level into both worlds and builds their trees. Returns false
// with a message in error when the file cannot be read.
bool loadBenchLevel(const std::string& fileName, BenchLevel& level, std::string& error);

// count balls of radius 3, kinds 1 and 2 in turn, drawn after srand(seed) as
// the program's 'v' and 'b' keys make them, added to the world.
void spawnBalls(World& world, int count, unsigned seed);

// Everything that the simulation keeps in a ball, to run several
// simulations on from one warmed-up state.
struct BallState {
    Vector3 position;
    Vector3 velocity;
    int restCount;
    int kind;
    // Whether the step has placed it already: a restored ball that was
    // placed is not placed again, so a timed run goes on as the warm-up
    // would have.
    bool placed = false;
};
std::vector<BallState> snapshot(const std::vector<Ball*>& balls);
// Replaces the world's balls with balls in these states.
void restore(World& world, const std::vector<BallState>& states);

// True when every ball has bit-identical positions, velocities and rest counts.
bool sameStates(const std::vector<BallState>& a, const std::vector<Ball*>& b);

constexpr float kBallRadius = 3.0f;
