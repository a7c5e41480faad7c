/*
 * Measures how much work the passes of the step cause and keeps their inputs for a later replay.
 * The constructor takes each triangle's bounds once, so the triangles must not move while the
 * probe listens. onPass asks the tree again about the motion, sorts the answers by those bounds
 * and appends what is in reach to the lists in PassCounts. Each record holds only ranges into
 * these lists, which replayExactTests walks without the tree.
 */
#include "pass_probe.h"

#include <cmath>

#include "level/triangle.h"
#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/sweep.h"

namespace {

// The earliest contact of the triangles, as the step merges them.
float earliestContact(const Triangle* const* triangles, std::size_t count, const SphereMotion& motion,
                      float epsilon) {
    EarliestContact contact(epsilon);
    for (std::size_t j = 0; j < count; ++j) {
        contact.keep(sweepTriangle(motion, *triangles[j], epsilon));
    }
    return contact.time;
}

}  // namespace

PassProbe::PassProbe(const std::vector<Triangle*>& triangles, const OctreeNode& tree,
                     const std::vector<Ball*>& balls, float epsilon)
    : tree_(tree), balls_(balls), epsilon_(epsilon) {
    for (const Triangle* triangle : triangles) {
        // The size is read before the push, so it is the slot that the next line fills.
        index_.emplace(triangle, static_cast<std::uint32_t>(bounds_.size()));
        bounds_.push_back(BoundingBox::around(*triangle));
    }
    // Zero can mean "not yet seen" because onPass raises the pass count first, so passes are
    // numbered from 1.
    seenIn_.assign(bounds_.size(), 0);
}

void PassProbe::onPass(const PassView& pass) {
    ++counts_.passes;
    counts_.queries += static_cast<std::uint64_t>(pass.queries);
    // Every candidate of the plain query about this motion, whatever the
    // finder handed on.
    const Vector3& p0 = pass.motion.start;
    const Vector3& p1 = pass.motion.end;
    const float r = pass.motion.radius;
    all_.clear();
    // A ball around the start holds the whole sweep: a motion 3 long with radius 0.5 asks for 3.5.
    tree_.collectTriangles(all_, p0, (p1 - p0).length() + r);
    counts_.candidates += all_.size();
    usable_.clear();
    for (const Triangle* triangle : all_) {
        if (triangle->usable()) {
            usable_.push_back(triangle);
        }
    }
    counts_.testedCandidates += pass.onlyReachable ? pass.triangles.size() : usable_.size();

    const BoundingBox swept = pass.motion.box();
    // Both ranges begin at the present ends of the shared lists, so until this pass is done only
    // its own finds may be appended.
    RecordedPass record{pass.motion, static_cast<std::uint32_t>(counts_.reachable.size()), 0,
                        static_cast<std::uint32_t>(counts_.nearBalls.size()), 0};
    for (const Triangle* triangle : all_) {
        const auto found = index_.find(triangle);
        if (found == index_.end() || !swept.meets(bounds_[found->second])) {
            continue;
        }
        ++counts_.reachCandidates;
        // Repeats and unusable triangles were counted just above, but are not recorded.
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
        if (swept.meets(BoundingBox::aboutSphere(c, rk))) {
            ++counts_.reachBallTests;
            counts_.nearBalls.push_back({c, rk});
            ++record.nearBallCount;
        }
    }
    counts_.recorded.push_back(record);

    // The pointer into reachable is taken only after the pushes, which may have moved the list's
    // storage.
    const float all = earliestContact(usable_.data(), usable_.size(), pass.motion, epsilon_);
    const float reached = earliestContact(counts_.reachable.data() + record.firstReachable,
                                          record.reachableCount, pass.motion, epsilon_);
    if (all != reached) {
        ++counts_.reachMisses;
    }
}

double replayExactTests(const PassCounts& counts, float epsilon, bool withBalls) {
    double total = 0.0;
    for (const RecordedPass& pass : counts.recorded) {
        // One contact serves triangles and balls, so with balls the time is the earliest over
        // both.
        EarliestContact contact(epsilon);
        const Triangle* const* triangles = counts.reachable.data() + pass.firstReachable;
        for (std::uint32_t j = 0; j < pass.reachableCount; ++j) {
            contact.keep(sweepTriangle(pass.motion, *triangles[j], epsilon));
        }
        if (withBalls) {
            const RecordedBall* near = counts.nearBalls.data() + pass.firstNearBall;
            for (std::uint32_t j = 0; j < pass.nearBallCount; ++j) {
                contact.keep(sweepBall(pass.motion, near[j].centre, near[j].radius, epsilon));
            }
        }
        total += contact.time;
    }
    return total;
}
