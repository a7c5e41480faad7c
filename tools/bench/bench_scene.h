#pragma once

#include <memory>
#include <string>
#include <vector>

#include "math/vector3.h"
#include "octree/bounding_box.h"
#include "octree/octree_node.h"

class Ball;
class Surface;
class Triangle;

// The level as the program holds it: the triangle list and its bounds, with
// the octree that the program builds and a brute-force tree whose root is one
// leaf holding every triangle.
struct BenchLevel {
    std::vector<Triangle*> triangles;
    BoundingBox bounds;
    std::unique_ptr<OctreeNode> octree;
    std::unique_ptr<OctreeNode> bruteForce;
};

// Reads the level with the program's reader and builds both trees. Returns
// false with a message in error when the file cannot be read.
bool loadBenchLevel(const std::string& fileName, BenchLevel& level, std::string& error);

// count balls of radius 3, kinds 1 and 2 in turn, drawn after srand(seed) as
// the program's 'v' and 'b' keys make them. The caller owns the balls.
std::vector<Ball*> spawnBalls(int count, unsigned seed);

// Everything that the simulation keeps in a ball, to run several
// simulations on from one warmed-up state.
struct BallState {
    Vector3 position;
    Vector3 velocity;
    int restCount;
    int kind;
};
std::vector<BallState> snapshot(const std::vector<Ball*>& balls);
std::vector<Ball*> restore(const std::vector<BallState>& states);
void deleteBalls(std::vector<Ball*>& balls);

// True when every ball has bit-identical positions and velocities.
bool sameStates(const std::vector<Ball*>& a, const std::vector<Ball*>& b);

constexpr float kBallRadius = 3.0f;
