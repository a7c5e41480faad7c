#include "pass_probe.h"

#include <cmath>

#include "level/triangle.h"
#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/sweep.h"

namespace {

bool boxesMeet(const Vector3& lowA, const Vector3& highA, const Vector3& lowB, const Vector3& highB) {
    for (int axis = 0; axis < 3; ++axis) {
        if (highA[axis] < lowB[axis] || lowA[axis] > highB[axis]) {
            return false;
        }
    }
    return true;
}

// The earliest contact of the triangles, as the step merges them.
float earliestContact(const Triangle* const* triangles, std::size_t count, const Vector3& p0,
                      const Vector3& p1, float radius, float epsilon) {
    EarliestContact contact(epsilon);
    for (std::size_t j = 0; j < count; ++j) {
        contact.keep(sweepTriangle(p0, p1, radius, *triangles[j], epsilon));
    }
    return contact.time;
}

}  // namespace

PassProbe::PassProbe(const std::vector<Triangle*>& triangles, const OctreeNode& tree,
                     const std::vector<Ball*>& balls, float epsilon)
    : tree_(tree), balls_(balls), epsilon_(epsilon) {
    for (const Triangle* triangle : triangles) {
        index_.emplace(triangle, static_cast<std::uint32_t>(low_.size()));
        Vector3 low = *triangle->vertex(0);
        Vector3 high = low;
        for (int corner = 1; corner < 3; ++corner) {
            const Vector3& v = *triangle->vertex(corner);
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::fmin(low[axis], v[axis]);
                high[axis] = std::fmax(high[axis], v[axis]);
            }
        }
        low_.push_back(low);
        high_.push_back(high);
    }
    seenIn_.assign(low_.size(), 0);
}

void PassProbe::onPass(const PassView& pass) {
    ++counts_.passes;
    counts_.queries += static_cast<std::uint64_t>(pass.queries);
    // Every candidate of the plain query about this motion, whatever the
    // finder handed on.
    const Vector3& p0 = pass.p0;
    const Vector3& p1 = pass.p1;
    const float r = pass.radius;
    all_.clear();
    tree_.collectTriangles(all_, p0, (p1 - p0).length() + r);
    counts_.candidates += all_.size();
    usable_.clear();
    for (const Triangle* triangle : all_) {
        if (triangle->usable()) {
            usable_.push_back(triangle);
        }
    }
    counts_.testedCandidates += pass.onlyReachable ? pass.triangles.size() : usable_.size();

    Vector3 low;
    Vector3 high;
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::fmin(p0[axis], p1[axis]) - r;
        high[axis] = std::fmax(p0[axis], p1[axis]) + r;
    }
    RecordedPass record{p0, p1,
                        r,  static_cast<std::uint32_t>(counts_.reachable.size()),
                        0,  static_cast<std::uint32_t>(counts_.nearBalls.size()),
                        0};
    for (const Triangle* triangle : all_) {
        const auto found = index_.find(triangle);
        if (found == index_.end() || !boxesMeet(low, high, low_[found->second], high_[found->second])) {
            continue;
        }
        ++counts_.reachCandidates;
        if (triangle->usable() && seenIn_[found->second] != counts_.passes) {
            seenIn_[found->second] = counts_.passes;
            counts_.reachable.push_back(triangle);
            ++record.reachableCount;
        }
    }
    for (std::size_t k = 0; k < balls_.size(); ++k) {
        if (k == pass.ball) {
            continue;
        }
        ++counts_.ballTests;
        const Vector3 c = balls_[k]->position();
        const float rk = balls_[k]->radius;
        if (boxesMeet(low, high, Vector3(c.x - rk, c.y - rk, c.z - rk),
                      Vector3(c.x + rk, c.y + rk, c.z + rk))) {
            ++counts_.reachBallTests;
            counts_.nearBalls.push_back({c, rk});
            ++record.nearBallCount;
        }
    }
    counts_.recorded.push_back(record);

    const float all = earliestContact(usable_.data(), usable_.size(), p0, p1, r, epsilon_);
    const float reached = earliestContact(counts_.reachable.data() + record.firstReachable,
                                          record.reachableCount, p0, p1, r, epsilon_);
    if (all != reached) {
        ++counts_.reachMisses;
    }
}

double replayExactTests(const PassCounts& counts, float epsilon, bool withBalls) {
    double total = 0.0;
    for (const RecordedPass& pass : counts.recorded) {
        EarliestContact contact(epsilon);
        const Triangle* const* triangles = counts.reachable.data() + pass.firstReachable;
        for (std::uint32_t j = 0; j < pass.reachableCount; ++j) {
            contact.keep(sweepTriangle(pass.p0, pass.p1, pass.radius, *triangles[j], epsilon));
        }
        if (withBalls) {
            const RecordedBall* near = counts.nearBalls.data() + pass.firstNearBall;
            for (std::uint32_t j = 0; j < pass.nearBallCount; ++j) {
                contact.keep(
                    sweepBall(pass.p0, pass.p1, pass.radius, near[j].centre, near[j].radius, epsilon));
            }
        }
        total += contact.time;
    }
    return total;
}
