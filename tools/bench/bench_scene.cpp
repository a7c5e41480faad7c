#include "bench_scene.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"
#include "physics/ball.h"

bool loadBenchLevel(const std::string& fileName, BenchLevel& level, std::string& error) {
    // The surfaces are kept for as long as the triangles: they hold the same pointers.
    static std::vector<Surface> surfaces;
    if (!LevelReader::instance()->load(fileName, level.triangles, surfaces)) {
        error = "cannot read the level \"" + fileName + "\"";
        return false;
    }
    level.bounds = BoundingBox::enclosing(level.triangles);
    level.octree = std::make_unique<OctreeNode>();
    if (!level.octree->build(level.triangles, level.bounds)) {
        error = "cannot build the octree";
        return false;
    }
    // One leaf with every triangle: never split.
    level.bruteForce = std::make_unique<OctreeNode>();
    level.bruteForce->splitThreshold = INT_MAX;
    if (!level.bruteForce->build(level.triangles, level.bounds)) {
        error = "cannot build the brute-force list";
        return false;
    }
    return true;
}

std::vector<Ball*> spawnBalls(int count, unsigned seed) {
    std::srand(seed);
    std::vector<Ball*> balls;
    balls.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        balls.push_back(new Ball(kBallRadius, i % 2 + 1));
    }
    return balls;
}

std::vector<BallState> snapshot(const std::vector<Ball*>& balls) {
    std::vector<BallState> states;
    for (const Ball* ball : balls) {
        states.push_back({ball->position(), ball->velocity(), ball->restCount, ball->kind});
    }
    return states;
}

std::vector<Ball*> restore(const std::vector<BallState>& states) {
    std::vector<Ball*> balls;
    balls.reserve(states.size());
    for (const BallState& state : states) {
        Ball* ball = new Ball(kBallRadius, state.kind);
        ball->setPosition(state.position);
        ball->setVelocity(state.velocity);
        ball->restCount = state.restCount;
        balls.push_back(ball);
    }
    return balls;
}

void deleteBalls(std::vector<Ball*>& balls) {
    for (Ball* ball : balls) {
        delete ball;
    }
    balls.clear();
}

namespace {
bool sameBits(const Vector3& a, const Vector3& b) {
    const float av[3] = {a.x, a.y, a.z};
    const float bv[3] = {b.x, b.y, b.z};
    return std::memcmp(av, bv, sizeof av) == 0;
}
}  // namespace

bool sameStates(const std::vector<Ball*>& a, const std::vector<Ball*>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameBits(a[i]->position(), b[i]->position()) || !sameBits(a[i]->velocity(), b[i]->velocity()) ||
            a[i]->restCount != b[i]->restCount) {
            return false;
        }
    }
    return true;
}
