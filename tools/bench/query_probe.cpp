/*
 * Intercepts the octree queries of the simulation through linker wrappers and rebuilds from each
 * one the pass that made it. A wrapper runs the real query, then hands the result to the probe in
 * listening; onQuery finds the ball by its position, endPoint derives where the motion ends, and
 * the triangles and balls that the swept box meets go into flat lists indexed by RecordedPass.
 * startFrame must precede every simulated frame, because it supplies the balls, step and gravity
 * and advances the frame number that endPoint relies on. replayExactTests later runs the recorded
 * sweeps without the tree.
 */
#include "query_probe.h"

#include <cmath>
#include <cstring>

#include "level/triangle.h"
#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"

namespace {

// The one probe that the wrappers report to, or null. A startFrame on another probe takes its
// place.
QueryProbe* listening = nullptr;

// Boxes that only touch count as meeting, since both comparisons are strict: a high of 1.0 against
// a low of 1.0 is a hit.
bool boxesMeet(const Vector3& lowA, const Vector3& highA, const Vector3& lowB, const Vector3& highB) {
    for (int axis = 0; axis < 3; ++axis) {
        if (highA[axis] < lowB[axis] || lowA[axis] > highB[axis]) {
            return false;
        }
    }
    return true;
}

// Compares component by component, because the bytes of a whole Vector3 would also include its
// hidden virtual table pointer. Unlike ==, this tells 0.0 from -0.0 and lets a NaN match itself.
bool sameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(float)) == 0;
}

// How far free flight with velocity v under gravity g carries in time t.
double flight(const Vector3& v, const Vector3& g, double t) {
    // The result is the straight distance between start and end, not the length of the arc. With v
    // = (2, 0, 0), g = (0, -10, 0) and t = 0.1, h is 0.005, the offset is (0.2, -0.05, 0) and the
    // distance about 0.206.
    const double h = t * t * 0.5;
    const double x = v.x * t + g.x * h;
    const double y = v.y * t + g.y * h;
    const double z = v.z * t + g.z * h;
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// The queries as the simulation calls them, and the real ones behind them;
// the link gives both names with --wrap. A Vector3 (it has a virtual
// destructor) goes by hidden reference either way, so the free-function form
// has the member's ABI.
extern "C" void __real__ZNK10OctreeNode16collectTrianglesERSt6vectorIP8TriangleSaIS2_EE7Vector3f(
    const OctreeNode* node, std::vector<Triangle*>& out, Vector3 centre, float radius);
// These names encode the member's parameter types, so a change to its signature means changing the
// names here and in the link options as well.
extern "C" std::size_t
__real__ZNK10OctreeNode16collectReachableERSt6vectorIP8TriangleSaIS2_EE7Vector3fRKNS_5SweepE(
    const OctreeNode* node, std::vector<Triangle*>& out, Vector3 centre, float radius,
    const OctreeNode::Sweep& sweep);

extern "C" void __wrap__ZNK10OctreeNode16collectTrianglesERSt6vectorIP8TriangleSaIS2_EE7Vector3f(
    const OctreeNode* node, std::vector<Triangle*>& out, Vector3 centre, float radius) {
    // The vector may already hold triangles; its earlier size marks where the results of this
    // query begin.
    const std::size_t before = out.size();
    __real__ZNK10OctreeNode16collectTrianglesERSt6vectorIP8TriangleSaIS2_EE7Vector3f(node, out, centre,
                                                                                     radius);
    if (listening != nullptr) {
        listening->onQuery(out, before, centre, radius, nullptr);
    }
}

// A culled query hands on only the triangles within reach; the probe asks
// the tree for all the candidates as well, to count them as the plain query
// gives them.
static void reportCulledQuery(const OctreeNode* node, std::size_t handedOn, Vector3 centre, float radius) {
    if (listening != nullptr) {
        // A separate list leaves the caller's results untouched, and calling the real symbol
        // directly keeps this extra query from being reported as one of the simulation's. It runs
        // inside the simulated frame, so a frame timed while the probe listens includes its cost.
        std::vector<Triangle*> all;
        __real__ZNK10OctreeNode16collectTrianglesERSt6vectorIP8TriangleSaIS2_EE7Vector3f(node, all, centre,
                                                                                         radius);
        listening->onQuery(all, 0, centre, radius, &handedOn);
    }
}

extern "C" std::size_t
__wrap__ZNK10OctreeNode16collectReachableERSt6vectorIP8TriangleSaIS2_EE7Vector3fRKNS_5SweepE(
    const OctreeNode* node, std::vector<Triangle*>& out, Vector3 centre, float radius,
    const OctreeNode::Sweep& sweep) {
    const std::size_t before = out.size();
    const std::size_t candidates =
        __real__ZNK10OctreeNode16collectReachableERSt6vectorIP8TriangleSaIS2_EE7Vector3fRKNS_5SweepE(
            node, out, centre, radius, sweep);
    reportCulledQuery(node, out.size() - before, centre, radius);
    // The caller gets the tree's own count, whatever the probe made of the query.
    return candidates;
}

// The culled query with the ball's cache, as the simulation calls it:
// counted as the one without.
extern "C" std::size_t
__real__ZNK10OctreeNode16collectReachableERSt6vectorIP8TriangleSaIS2_EE7Vector3fRKNS_5SweepER10ReachCache(
    const OctreeNode* node, std::vector<Triangle*>& out, Vector3 centre, float radius,
    const OctreeNode::Sweep& sweep, ReachCache& cache);

extern "C" std::size_t
__wrap__ZNK10OctreeNode16collectReachableERSt6vectorIP8TriangleSaIS2_EE7Vector3fRKNS_5SweepER10ReachCache(
    const OctreeNode* node, std::vector<Triangle*>& out, Vector3 centre, float radius,
    const OctreeNode::Sweep& sweep, ReachCache& cache) {
    const std::size_t before = out.size();
    const std::size_t candidates =
        __real__ZNK10OctreeNode16collectReachableERSt6vectorIP8TriangleSaIS2_EE7Vector3fRKNS_5SweepER10ReachCache(
            node, out, centre, radius, sweep, cache);
    reportCulledQuery(node, out.size() - before, centre, radius);
    return candidates;
}

// The boxes are computed once, so the triangles must stay where they are while the probe is in
// use. The settings are kept by reference and must outlive it.
QueryProbe::QueryProbe(const std::vector<Triangle*>& triangles, const PhysicsSettings& settings)
    : settings_(settings) {
    for (const Triangle* triangle : triangles) {
        index_.emplace(triangle, static_cast<std::uint32_t>(low_.size()));
        // The box starts as the first corner and is widened by the other two: (0,0,0), (2,1,0) and
        // (1,-1,3) give low (0,-1,0) and high (2,1,3).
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
    seen_.assign(low_.size(), 0);
}

// Unregisters first, so that no wrapper calls into a destroyed probe.
QueryProbe::~QueryProbe() { stop(); }

void QueryProbe::startFrame(const std::vector<Ball*>& balls, double dt, Vector3 gravity) {
    balls_ = &balls;
    dt_ = dt;
    gravity_ = gravity;
    // Tells a ball's first pass of a frame from its later ones. Without it, the first pass of the
    // next frame would be taken for a continuation of this one. New entries of lastFrameOf_ start
    // at 0, which no first frame matches because the number is already 1 by then.
    ++frame_;
    lastFrameOf_.resize(balls.size(), 0);
    listening = this;
}

void QueryProbe::stop() {
    // A probe that is no longer the listener must not silence the one that replaced it.
    if (listening == this) {
        listening = nullptr;
    }
}

// A ball's first query in a frame is taken to cover the full step; for a later one the remaining
// time is recovered from the reach. Each call marks the ball as seen in this frame, so it must run
// exactly once per counted pass.
Vector3 QueryProbe::endPoint(const Ball& ball, std::size_t index, Vector3 p0, float reach) {
    const Vector3 v = ball.velocity();
    const Vector3 g = gravity_;
    double t = dt_;
    if (lastFrameOf_[index] == frame_) {
        // A later pass of this frame: the time left is what makes the flight
        // as long as the reach less the radius. The flight grows with the
        // time over a frame's few hundredths of a second; bisect for it.
        const double length = static_cast<double>(reach) - ball.radius;
        // If even the full step carries no farther than the length, the full step is kept and no
        // search is made.
        if (flight(v, g, t) > length) {
            double low = 0.0;
            double high = t;
            // Keeps the sought time between low and high. With speed 2, no gravity, a step of 0.04
            // and a length of 0.05, the first middle 0.02 flies 0.04 and becomes low, the next,
            // 0.03, flies 0.06 and becomes high, and the two close in on 0.025.
            for (int round = 0; round < 60; ++round) {
                const double middle = 0.5 * (low + high);
                (flight(v, g, middle) < length ? low : high) = middle;
            }
            t = high;
        }
    }
    lastFrameOf_[index] = frame_;
    const float tf = static_cast<float>(t);
    const float h = static_cast<float>(t * t * 0.5);
    // Float addition is not associative, so regrouping these terms could change the last bits of
    // the end point and with them the recorded sweep.
    return (p0 + v * tf) + g * h;
}

void QueryProbe::onQuery(const std::vector<Triangle*>& out, std::size_t before, Vector3 centre, float reach,
                         const std::size_t* handedOn) {
    // Set before any early return, so heard() confirms the wrapping even when no ball matches.
    heard_ = true;
    // A pass that finds its ball inside a triangle asks the plain query again
    // from the same place before it pushes the ball out: the same pass.
    const bool repeat = handedOn == nullptr && lastWasCulled_ && sameBits(centre, lastCentre_) &&
                        std::memcmp(&reach, &lastReach_, sizeof reach) == 0;
    // Updated for a repeat too: it clears the culled mark, so a further plain query from the same
    // place counts as a pass of its own.
    lastWasCulled_ = handedOn != nullptr;
    lastCentre_ = centre;
    lastReach_ = reach;
    if (repeat) {
        return;
    }
    // These two totals include queries that match no ball; everything after the search below does
    // not.
    ++counts_.queries;
    counts_.candidates += out.size() - before;
    const Ball* ball = nullptr;
    std::size_t ballIndex = 0;
    for (std::size_t k = 0; k < balls_->size(); ++k) {
        // Relies on the query being centred on the ball's exact position. If two balls coincide
        // bit for bit, the first in the list is taken.
        if (sameBits((*balls_)[k]->position(), centre)) {
            ball = (*balls_)[k];
            ballIndex = k;
            break;
        }
    }
    if (ball == nullptr) {
        return;  // not one of our balls: nothing to record
    }
    const Vector3 p1 = endPoint(*ball, ballIndex, centre, reach);
    const float r = ball->radius;
    Vector3 low;
    Vector3 high;
    for (int axis = 0; axis < 3; ++axis) {
        // Covers the sphere at both ends and so everywhere along the straight motion: from x = 1.0
        // to 0.4 with radius 0.1, the box spans 0.3 to 1.1.
        low[axis] = std::fmin(centre[axis], p1[axis]) - r;
        high[axis] = std::fmax(centre[axis], p1[axis]) + r;
    }

    // A new stamp makes all earlier marks in seen_ stale at once, with no need to clear the vector
    // for each pass.
    ++stamp_;
    RecordedPass pass{centre, p1,
                      r,      static_cast<std::uint32_t>(counts_.reachable.size()),
                      0,      static_cast<std::uint32_t>(counts_.nearBalls.size()),
                      0};
    if (handedOn != nullptr) {
        counts_.testedCandidates += *handedOn;
    }
    for (std::size_t j = before; j < out.size(); ++j) {
        const Triangle* triangle = out[j];
        if (handedOn == nullptr && triangle->usable()) {
            ++counts_.testedCandidates;
        }
        const auto found = index_.find(triangle);
        if (found == index_.end() || !boxesMeet(low, high, low_[found->second], high_[found->second])) {
            continue;
        }
        ++counts_.reachCandidates;
        if (triangle->usable() && seen_[found->second] != stamp_) {
            seen_[found->second] = stamp_;
            counts_.reachable.push_back(triangle);
            ++pass.reachableCount;
        }
    }
    for (std::size_t k = 0; k < balls_->size(); ++k) {
        if (k == ballIndex) {
            continue;
        }
        ++counts_.ballTests;
        const Vector3 c = (*balls_)[k]->position();
        const float rk = (*balls_)[k]->radius;
        if (boxesMeet(low, high, Vector3(c.x - rk, c.y - rk, c.z - rk),
                      Vector3(c.x + rk, c.y + rk, c.z + rk))) {
            ++counts_.reachBallTests;
            counts_.nearBalls.push_back({c, rk});
            ++pass.nearBallCount;
        }
    }
    // Stored only now because push_back copies the record, and its two counts are final after the
    // loops above.
    counts_.recorded.push_back(pass);

    std::vector<const Triangle*> usable;
    for (std::size_t j = before; j < out.size(); ++j) {
        if (out[j]->usable()) {
            usable.push_back(out[j]);
        }
    }
    // Runs the same tests over all usable candidates and over the recorded ones. A difference
    // means that the box filter dropped a triangle that decided the contact.
    const float all = earliestContact(usable.data(), usable.size(), centre, p1, r);
    const float reached =
        earliestContact(counts_.reachable.data() + pass.firstReachable, pass.reachableCount, centre, p1, r);
    if (all != reached) {
        ++counts_.reachMisses;
    }
}

float QueryProbe::earliestContact(const Triangle* const* triangles, std::size_t count, Vector3 p0, Vector3 p1,
                                  float radius) const {
    const PhysicsSettings& s = settings_;
    // Time runs from 0 at p0 to 1 at p1, so starting at 1 stands for a motion without contact. The
    // sum is needed for the calls but not read here.
    float best = 1.0f;
    Vector3 sum;
    for (std::size_t j = 0; j < count; ++j) {
        const Triangle& triangle = *triangles[j];
        const Vector3 n = triangle.normal();
        // One face, three corners and three edges make the seven tests. replayExactTests repeats
        // this sequence, so the two must change together.
        s.keepNearest(s.sweepFace(p0, p1, radius, triangle, n), best, n, sum);
        for (int e = 0; e < 3; ++e) {
            s.keepNearest(s.sweepPoint(p0, p1, radius, *triangle.vertex(e), n), best, n, sum);
            s.keepNearest(s.sweepEdge(p0, p1, radius, triangle.edgeEnd(e), triangle.edgeRows(e), n), best, n,
                          sum);
        }
    }
    return best;
}

double replayExactTests(const PhysicsSettings& settings, const QueryCounts& counts, bool withBalls) {
    double total = 0.0;
    for (const RecordedPass& pass : counts.recorded) {
        float best = 1.0f;
        Vector3 sum;
        const Triangle* const* triangles = counts.reachable.data() + pass.firstReachable;
        for (std::uint32_t j = 0; j < pass.reachableCount; ++j) {
            const Triangle& triangle = *triangles[j];
            const Vector3 n = triangle.normal();
            settings.keepNearest(settings.sweepFace(pass.p0, pass.p1, pass.radius, triangle, n), best, n,
                                 sum);
            for (int e = 0; e < 3; ++e) {
                settings.keepNearest(
                    settings.sweepPoint(pass.p0, pass.p1, pass.radius, *triangle.vertex(e), n), best, n, sum);
                settings.keepNearest(settings.sweepEdge(pass.p0, pass.p1, pass.radius, triangle.edgeEnd(e),
                                                        triangle.edgeRows(e), n),
                                     best, n, sum);
            }
        }
        if (withBalls) {
            const NearBall* near = counts.nearBalls.data() + pass.firstNearBall;
            for (std::uint32_t j = 0; j < pass.nearBallCount; ++j) {
                // Points from the other ball's centre to where this one starts, scaled to unit
                // length for the sweep.
                Vector3 n = pass.p0 - near[j].centre;
                n.normalize();
                // Two spheres touch when their centres are the sum of the radii apart, so the
                // moving one is enlarged and the other shrinks to a point. Radii 0.5 and 0.3 with
                // an epsilon of 0.01 sweep a radius of 0.79.
                const float t = settings.sweepPoint(
                    pass.p0, pass.p1, pass.radius + near[j].radius - settings.epsilon, near[j].centre, n);
                // A time outside the motion, such as -0.2, is turned into 1, the value for no
                // contact; a contact at exactly 0 is kept.
                settings.keepNearest(t >= 0.0f && t < 1.0f ? t : 1.0f, best, n, sum);
            }
        }
        total += best;
    }
    return total;
}
