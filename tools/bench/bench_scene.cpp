/*
 * Sets up the benchmark's two worlds from one level file and carries ball states between
 * simulations. A run loads the level, spawns balls, and takes a snapshot that restore can put into
 * either world. After stepping, sameStates tells whether a world ended exactly where a snapshot
 * did.
 */
#include "bench_scene.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "physics/ball.h"

bool loadBenchLevel(const std::string& fileName, BenchLevel& level, std::string& error) {
    if (!level.octree.load(fileName) || !level.bruteForce.load(fileName)) {
        error = "cannot read the level \"" + fileName + "\"";
        return false;
    }
    if (!level.octree.buildTree()) {
        error = "cannot build the octree";
        return false;
    }
    if (!level.bruteForce.buildSingleLeaf()) {
        error = "cannot build the brute-force list";
        return false;
    }
    return true;
}

void spawnBalls(World& world, int count, unsigned seed) {
    // Seeding first makes the same seed and count repeat the same draws from rand().
    std::srand(seed);
    for (int i = 0; i < count; ++i) {
        world.addBall(kBallRadius, i % 2 + 1);
    }
}

std::vector<BallState> snapshot(const std::vector<Ball*>& balls) {
    std::vector<BallState> states;
    for (const Ball* ball : balls) {
        states.push_back({ball->position(), ball->velocity(), ball->restCount, ball->kind, ball->placed});
    }
    return states;
}

void restore(World& world, const std::vector<BallState>& states) {
    // The old balls go first, so the new ones keep the order of the snapshot, which sameStates
    // relies on when it pairs by index.
    world.removeAllBalls();
    for (const BallState& state : states) {
        Ball& ball = world.addBall(kBallRadius, state.kind);
        ball.setPosition(state.position);
        ball.setVelocity(state.velocity);
        ball.restCount = state.restCount;
        ball.placed = state.placed;
    }
}

namespace {
bool sameBits(const Vector3& a, const Vector3& b) {
    const float av[3] = {a.x, a.y, a.z};
    const float bv[3] = {b.x, b.y, b.z};
    // Compares bits, not values: 0.0 and -0.0 differ here, and a NaN equals an identical NaN.
    return std::memcmp(av, bv, sizeof av) == 0;
}
}  // namespace

bool sameStates(const std::vector<BallState>& a, const std::vector<Ball*>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameBits(a[i].position, b[i]->position()) || !sameBits(a[i].velocity, b[i]->velocity()) ||
            a[i].restCount != b[i]->restCount) {
            return false;
        }
    }
    return true;
}
