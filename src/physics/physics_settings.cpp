#include "physics/physics_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "level/triangle.h"
#include "octree/octree_node.h"
#include "physics/ball.h"

namespace {

// Rounds of push-out in one pass. Moving out of one triangle can move the
// centre into another, so the candidates are looked at again from the new
// place until none holds the ball. In a wedge the rounds zig-zag out of it,
// each closer by the cosine of the wedge's angle: about 35 rounds take a
// ball 2 units deep in a wedge of 27 degrees to within epsilon.
constexpr int maxPushRounds = 64;

// Triangles of one pass whose results are recalled for their repeats: the
// search among them costs less than the tests it saves while they are few.
constexpr std::size_t maxRecalled = 32;

// Room for the candidates of a pass from the start (32 KiB): a fast ball's
// pass over the shipped level can meet more than a thousand, and a list
// that grows while the balls move allocates in the middle of a frame.
constexpr std::size_t firstCandidateRoom = 4096;

// The kick's speed is a whole number from 0 to 199; the horizontal kick and
// the put-back draw whole numbers from -60 to 60 and from -15 to 15.
constexpr int kickSpeeds = 200;
constexpr int horizontalKickValues = 121;
constexpr int horizontalKickOffset = 60;
constexpr int putBackValues = 31;
constexpr int putBackOffset = 15;

float drawWhole(int values, int offset) { return static_cast<float>(std::rand() % values - offset); }

// The point of the triangle a, b, c nearest to p, by the Voronoi regions of
// its corners, edges and face (Ericson, Real-Time Collision Detection, 5.1.5).
// In the face region the point is p moved onto the plane along n, which keeps
// the distance exactly the plane distance.
Vector3 closestPointOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c,
                               const Vector3& n) {
    const Vector3 ab = b - a;
    const Vector3 ac = c - a;
    const Vector3 ap = p - a;
    const float d1 = ab.dot(ap);
    const float d2 = ac.dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        return a;
    }
    const Vector3 bp = p - b;
    const float d3 = ab.dot(bp);
    const float d4 = ac.dot(bp);
    if (d3 >= 0.0f && d4 <= d3) {
        return b;
    }
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        return a + ab * (d1 / (d1 - d3));
    }
    const Vector3 cp = p - c;
    const float d5 = ab.dot(cp);
    const float d6 = ac.dot(cp);
    if (d6 >= 0.0f && d5 <= d6) {
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        return a + ac * (d2 / (d2 - d6));
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    return p - n * ap.dot(n);
}

// True when the triangle's bounding box meets the box low..high.
bool boundsMeet(const Triangle& triangle, const Vector3& low, const Vector3& high) {
    const Vector3& a = *triangle.vertex(0);
    const Vector3& b = *triangle.vertex(1);
    const Vector3& c = *triangle.vertex(2);
    for (int axis = 0; axis < 3; ++axis) {
        if (std::max(a[axis], std::max(b[axis], c[axis])) < low[axis] ||
            std::min(a[axis], std::min(b[axis], c[axis])) > high[axis]) {
            return false;
        }
    }
    return true;
}

// The body of smallestRoot, inlined into the sweeps of the ball loop.
inline float smallestRootOf(float a, float b, float c) {
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f) {
        return 1.0f;
    }
    // Without relative motion the divisions below give infinities or NaN,
    // which fail every bound; say so plainly instead.
    if (a == 0.0f) {
        return 1.0f;
    }
    const float root = std::sqrt(d);
    const float r1 = (-b + root) / (2.0f * a);
    const float r2 = (-b - root) / (2.0f * a);
    const bool r1Inside = r1 >= 0.0f && r1 <= 1.0f;
    const bool r2Inside = r2 >= 0.0f && r2 <= 1.0f;
    if (r1Inside) {
        if (r2Inside) {
            return r1 < r2 ? r1 : r2;
        }
        return r1;
    }
    return r2Inside ? r2 : 1.0f;
}

// The point in an edge frame given by its rows (Triangle::edgeRows): the
// operations of Vector3::transform in the same order.
inline Vector3 transformed(const Vector3& p, const float* rows) {
    return {rows[0] * p.x + rows[1] * p.y + rows[2] * p.z + rows[3],
            rows[4] * p.x + rows[5] * p.y + rows[6] * p.z + rows[7],
            rows[8] * p.x + rows[9] * p.y + rows[10] * p.z + rows[11]};
}

// The bodies of sweepFace, sweepEdge and sweepPoint, inlined into the
// triangle loop of a pass, so that no vector is copied to call them.
inline float faceTime(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle,
                      const Vector3& n, float epsilon) {
    const Vector3 motion = p1 - p0;
    // In the frame of edge 0 the triangle's plane is y = 0 and its front +y.
    const float* frame = triangle.edgeRows(0);
    const Vector3 from = transformed(p0, frame);
    const Vector3 to = transformed(p1, frame);

    if (from.y - radius < -epsilon) {
        return 1.0f;  // the sphere starts more than epsilon into or behind the plane
    }
    if (std::fabs(from.y - to.y) < epsilon) {
        return 1.0f;  // the motion runs parallel to the plane
    }
    const float t = (radius - from.y) / (to.y - from.y);
    if (t < 0.0f || t > 1.0f) {
        return 1.0f;
    }
    // The centre at contact; the contact point on the plane is (q.x, 0, q.z).
    const Vector3 q = from + (to - from) * t;

    // A = (0, 0, 0), B = (bx, 0, bz) with bz > 0, C = (cx, 0, 0). The slanted
    // sides are strict, the base A-C has epsilon of slack.
    const Vector3 b = triangle.flatCorner(1);
    const Vector3 c = triangle.flatCorner(2);
    if (b.x == 0.0f && q.x <= -epsilon) {
        return 1.0f;
    }
    if (b.x * q.z / b.z >= q.x) {
        return 1.0f;  // not strictly inside the line A-B
    }
    if (c.x + (q.z - c.z) * (b.x - c.x) / (b.z - c.z) <= q.x) {
        return 1.0f;  // not strictly inside the line B-C
    }
    if (q.z <= -epsilon) {
        return 1.0f;  // beyond the base A-C
    }
    if (q.z >= b.z) {
        return 1.0f;
    }
    if (motion.dot(n) > 0.0f) {
        return 1.0f;
    }
    return t;
}

inline float edgeTime(const Vector3& p0, const Vector3& p1, float radius, const Vector3& edgeEnd,
                      const float* edgeRows, const Vector3& n) {
    const Vector3 motion = p1 - p0;
    // In the edge frame the edge runs along +x from the origin, so the
    // cylinder about it is y^2 + z^2 = radius^2.
    const Vector3 from = transformed(p0, edgeRows);
    const Vector3 to = transformed(p1, edgeRows);
    const Vector3 d = to - from;
    const float a = d.y * d.y + d.z * d.z;
    const float b = 2.0f * (from.y * d.y + from.z * d.z);
    const float c = from.y * from.y + from.z * from.z - radius * radius;
    const float t = smallestRootOf(a, b, c);
    if (t >= 1.0f) {
        return 1.0f;
    }
    const float x = from.x + t * d.x;
    if (x < 0.0f || x > edgeEnd.x) {
        return 1.0f;  // past an end; both ends belong to the edge
    }
    return motion.dot(n) < 0.0f ? t : 1.0f;
}

inline float pointTime(const Vector3& p0, const Vector3& p1, float radius, const Vector3& point,
                       const Vector3& n) {
    const Vector3 d = p1 - p0;
    const Vector3& k = point;
    const float a = d.dot(d);
    const float b = 2.0f * (p0 - k).dot(d);
    // |p0 - k|^2 expanded term by term, which rounds differently from the
    // square of the difference.
    const float distanceSquared = p0.x * p0.x + k.x * k.x - 2.0f * p0.x * k.x + p0.y * p0.y + k.y * k.y -
                                  2.0f * p0.y * k.y + p0.z * p0.z + k.z * k.z - 2.0f * p0.z * k.z;
    const float c = distanceSquared - radius * radius;
    const float t = smallestRootOf(a, b, c);
    if (t == 1.0f) {
        return 1.0f;
    }
    return d.dot(n) < 0.0f ? t : 1.0f;
}

}  // namespace

float smallestRoot(float a, float b, float c) { return smallestRootOf(a, b, c); }

PhysicsSettings::PhysicsSettings()
    : gravity(0.0f, -98.0f, 0.0f),
      restSpeed(2.0f),
      epsilon(0.001f),
      steepCosine(0.5f),
      steepRestitution(0.6f),
      glancingRestitution(0.9f),
      paused(false),
      restitution(0.0f) {
    tested_.reserve(maxRecalled);
    candidates_.reserve(firstCandidateRoom);
    std::srand(static_cast<unsigned>(std::clock()));
}

void PhysicsSettings::simulate(const std::vector<Ball*>& balls, const OctreeNode* octreeRoot, double dt) {
    if (paused) {
        return;
    }
    ballPlaces_.resize(4 * balls.size());
    // The columns end in a few places that no ball takes, far from any pass.
    columnSize_ = (balls.size() + 3) / 4 * 4;
    ballColumns_.resize(3 * columnSize_);
    for (std::size_t k = balls.size(); k < columnSize_; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            ballColumns_[axis * columnSize_ + k] = INFINITY;
        }
    }
    largestRadius_ = 0.0f;
    for (std::size_t i = 0; i < balls.size(); ++i) {
        storePlace(i, *balls[i]);
    }
    // Up to a few hundred balls, looking at each in turn costs less than the grid.
    useGrid_ = cullUnreachable && balls.size() > gridFrom;
    if (cullUnreachable) {
        if (reachCaches_.size() != balls.size()) {
            reachCaches_.resize(balls.size());
            cachedBalls_.resize(balls.size());
            std::fill(cachedBalls_.begin(), cachedBalls_.end(), nullptr);
        }
        for (std::size_t i = 0; i < balls.size(); ++i) {
            if (cachedBalls_[i] != balls[i]) {
                cachedBalls_[i] = balls[i];
                reachCaches_[i].clear();
            }
        }
    }
    if (useGrid_) {
        grid_.rebuild(ballPlaces_);
        nearBits_.assign((balls.size() + 63) / 64, 0);
    }
    for (std::size_t i = 0; i < balls.size(); ++i) {
        double remaining = dt;
        int passes = 0;
        while (remaining > 0.0) {
            if (passes == maxPasses) {
                ++counters.passLimitHits;
                break;
            }
            remaining = pass(balls, i, octreeRoot, remaining);
            ++passes;
        }
        counters.passes += passes;
        counters.largestPasses = std::max(counters.largestPasses, passes);
        storePlace(i, *balls[i]);
        if (useGrid_) {
            grid_.update(i, &ballPlaces_[4 * i]);
        }
    }
}

void PhysicsSettings::storePlace(std::size_t i, const Ball& ball) {
    const Vector3 position = ball.position();
    float* place = &ballPlaces_[4 * i];
    place[0] = position.x;
    place[1] = position.y;
    place[2] = position.z;
    place[3] = ball.radius;
    ballColumns_[i] = position.x;
    ballColumns_[columnSize_ + i] = position.y;
    ballColumns_[2 * columnSize_ + i] = position.z;
    // A radius that is not a number reaches every ball, as the plain test has it.
    largestRadius_ = std::isnan(ball.radius) ? INFINITY : std::max(largestRadius_, ball.radius);
}

double PhysicsSettings::pass(const std::vector<Ball*>& balls, std::size_t i, const OctreeNode* octreeRoot,
                             double remaining) {
    Ball& ball = *balls[i];
    const float radius = ball.radius;
    const float t = static_cast<float>(remaining);
    const float h = static_cast<float>(remaining * remaining * 0.5);

    Vector3 p0 = ball.position();
    const Vector3 v = ball.velocity();
    Vector3 p1 = (p0 + v * t) + gravity * h;
    const Vector3 vEnd = v + gravity * t;
    Vector3 vAvg = (v + vEnd) / 2.0f;

    Vector3 normalSum;
    float best = 1.0f;
    Vector3 ballNormal;

    // With the cull, the list holds only the triangles within reach of this
    // motion; otherwise every candidate, the unreachable ones to be skipped
    // below when culling.
    candidates_.clear();
    bool onlyReachable = false;
    if (octreeRoot != nullptr) {
        const float queryRadius = (p1 - p0).length() + radius;
        if (cullUnreachable) {
            const std::size_t all = octreeRoot->collectReachable(
                candidates_, p0, queryRadius, {p0, p1, radius + cullMargin}, reachCaches_[i]);
            // Room for all of them, so that a pass that needs them all finds
            // it there as a warm pass without the cull would; grown as the
            // list grows, so that a few new largest counts allocate only a
            // few times.
            if (all > candidates_.capacity()) {
                candidates_.reserve(std::max(all, 2 * candidates_.capacity()));
            }
            // Every triangle that the centre lies inside of is within reach.
            // When none holds it, no candidate would have moved it and the
            // pass runs on these; otherwise it is pushed out below among all
            // the candidates, one after the other, as without the cull.
            onlyReachable = !startsInsideCandidate(p0, radius);
        }
        if (!onlyReachable) {
            candidates_.clear();
            octreeRoot->collectTriangles(candidates_, p0, queryRadius);

            // A sphere that starts inside its contact distance of a face, edge
            // or corner gets no contact from the tests below, or the time at
            // which it would leave the overlap, and so sinks in. Put it back
            // outside first and run the pass from there. The new place may
            // reach other triangles, so the candidates are asked for again.
            bool pushed = false;
            for (int round = 0; round < maxPushRounds && pushOutOfCandidates(p0, radius); ++round) {
                pushed = true;
                ball.setPosition(p0);
                p1 = (p0 + v * t) + gravity * h;
                candidates_.clear();
                octreeRoot->collectTriangles(candidates_, p0, (p1 - p0).length() + radius);
            }
            if (pushed) {
                ++counters.pushOuts;
            }
        }
    }

    // The box that the sphere sweeps in this pass, with the margin.
    const float reach = radius + cullMargin;
    const Vector3 sweptLow(std::min(p0.x, p1.x) - reach, std::min(p0.y, p1.y) - reach,
                           std::min(p0.z, p1.z) - reach);
    const Vector3 sweptHigh(std::max(p0.x, p1.x) + reach, std::max(p0.y, p1.y) + reach,
                            std::max(p0.z, p1.z) + reach);

    // The contact normal is the triangle's normal for all seven tests, be the
    // contact with the face, an edge or a corner.
    tested_.clear();
    for (const Triangle* triangle : candidates_) {
        if ((!onlyReachable && !triangle->usable()) ||
            (cullUnreachable && !boundsMeet(*triangle, sweptLow, sweptHigh))) {
            continue;
        }
        // A repeat gives the very times of the first time: none of them a
        // contact changes nothing again, and the others are merged again as
        // they came, which adds the normal to the sum once more.
        const Vector3 n = triangle->normal();
        if (cullUnreachable) {
            const auto same = [triangle](const Tested& tested) { return tested.triangle == triangle; };
            const auto found = std::find_if(tested_.begin(), tested_.end(), same);
            if (found != tested_.end()) {
                if (found->met) {
                    for (const float time : found->times) {
                        keepNearest(time, best, n, normalSum);
                    }
                }
                continue;
            }
        }
        // Face, then corner and edge of each edge, merged in this order.
        float times[7] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        // Each test asks for motion against the normal, the face test for
        // none along it, and works out that product the same way: a motion
        // that leaves the plane behind meets nothing here, and one along the
        // plane meets at most the face.
        const float approach = cullUnreachable ? (p1 - p0).dot(n) : -1.0f;
        if (!(approach > 0.0f)) {
            times[0] = faceTime(p0, p1, radius, *triangle, n, epsilon);
        }
        if (!cullUnreachable || approach < 0.0f) {
            for (int e = 0; e < 3; ++e) {
                times[1 + 2 * e] = pointTime(p0, p1, radius, *triangle->vertex(e), n);
                times[2 + 2 * e] = edgeTime(p0, p1, radius, triangle->edgeEnd(e), triangle->edgeRows(e), n);
            }
        }
        bool met = false;
        for (const float time : times) {
            met |= time < 1.0f;
            keepNearest(time, best, n, normalSum);
        }
        if (cullUnreachable && tested_.size() < maxRecalled) {
            Tested& tested = tested_.emplace_back();
            tested.triangle = triangle;
            tested.met = met;
            std::copy(std::begin(times), std::end(times), std::begin(tested.times));
        }
    }

    int hit = -1;
    const auto keepBall = [&](std::size_t k, float tb) {
        keepNearest(tb, best, ballNormal, normalSum);
        if (tb == best) {
            hit = static_cast<int>(k);
        }
    };
    if (cullUnreachable) {
        sweepNearBalls(balls.size(), i, p0, p1, radius, ballNormal, keepBall);
    } else {
        for (std::size_t k = 0; k < balls.size(); ++k) {
            if (k != i) {
                keepBall(k, sweepBall(p0, p1, radius, *balls[k], ballNormal));
            }
        }
    }

    if (best < 1.0f) {
        normalSum.normalize();
    }

    if (hit >= 0 && best < 1.0f) {
        // The struck ball leaves along the line of centres with the striker's
        // speed; the striker takes the struck ball's former speed back along it.
        normalSum = -normalSum;
        Ball& other = *balls[hit];
        const float otherSpeed = other.velocity().length();
        other.setVelocity((normalSum * vAvg.length()) * steepRestitution);
        vAvg = (normalSum * otherSpeed) * steepRestitution;
    }

    if (ball.isAtRest(restSpeed)) {
        kick(balls, i);
        return 0.0;
    }
    if (ball.position().y < fallHeight) {
        putBack(ball);
        return 0.0;
    }

    // Every pass with a contact moves on by at least epsilon of its motion,
    // so that the time left shrinks and the passes come to an end.
    if (best < epsilon) {
        best = epsilon;
    }
    if (best < 1.0f) {
        // A zero velocity has no direction: its NaN cosine fails the glancing
        // test, so such an impact counts as steep.
        Vector3 direction = v;
        direction.normalize();
        restitution =
            std::fabs(direction.dot(normalSum)) <= steepCosine ? glancingRestitution : steepRestitution;
        // Push off by epsilon along the normal, so that the next pass does not
        // start on the contact.
        ball.setPosition((p0 + (p1 - p0) * best) + normalSum * epsilon);
        ball.setVelocity((vAvg - normalSum * (2.0f * normalSum.dot(vAvg))) * restitution);
        return (1.0 - static_cast<double>(best)) * remaining;
    }

    ball.setPosition(p1);
    ball.setVelocity(vEnd);
    return 0.0;
}

inline float PhysicsSettings::sweepPlace(const Vector3& p0, const float* d, float a, float radius,
                                         const float* place, Vector3& normalOut) const {
    // sweepBall term by term, with the other ball's centre and radius from
    // its place; the normal is worked out only for a contact, the one case
    // in which it is read.
    const float kx = place[0];
    const float ky = place[1];
    const float kz = place[2];
    const float b = 2.0f * ((p0.x - kx) * d[0] + (p0.y - ky) * d[1] + (p0.z - kz) * d[2]);
    const float distanceSquared = p0.x * p0.x + kx * kx - 2.0f * p0.x * kx + p0.y * p0.y + ky * ky -
                                  2.0f * p0.y * ky + p0.z * p0.z + kz * kz - 2.0f * p0.z * kz;
    const float reach = radius + place[3] - epsilon;
    const float t = smallestRootOf(a, b, distanceSquared - reach * reach);
    if (t == 1.0f) {
        return 1.0f;
    }
    const float nx = p0.x - kx;
    const float ny = p0.y - ky;
    const float nz = p0.z - kz;
    const float r = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
    normalOut.x = nx * r;
    normalOut.y = ny * r;
    normalOut.z = nz * r;
    if (!(d[0] * normalOut.x + d[1] * normalOut.y + d[2] * normalOut.z < 0.0f)) {
        return 1.0f;
    }
    return t >= 0.0f && t < 1.0f ? t : 1.0f;
}

template <typename Keep>
void PhysicsSettings::sweepNearBalls(std::size_t count, std::size_t i, const Vector3& p0, const Vector3& p1,
                                     float radius, Vector3& normalOut, Keep keep) {
    const float motion[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const float motionSquared = motion[0] * motion[0] + motion[1] * motion[1] + motion[2] * motion[2];
    const float motionLength = std::sqrt(motionSquared);
    const float centre[3] = {p0.x, p0.y, p0.z};
    // The plain test of the ball loop: the other centre lies farther from p0
    // than the motion and both radii, with the margin. The largest radius
    // stands for the other's, so that the reach is worked out once.
    const float ballReach = motionLength + radius + largestRadius_ + cullMargin;
    const float ballReachSquared = ballReach * ballReach;
    const float* places = ballPlaces_.data();
    const auto near = [&](std::size_t k) {
        const float* place = places + 4 * k;
        const float dx = place[0] - p0.x;
        const float dy = place[1] - p0.y;
        const float dz = place[2] - p0.z;
        return !(dx * dx + dy * dy + dz * dz > ballReachSquared) && k != i;
    };
    const auto sweep = [&](std::size_t k) {
        keep(k, sweepPlace(p0, motion, motionSquared, radius, &ballPlaces_[4 * k], normalOut));
    };

    // Every ball within reach lies in the box about p0 of half-edge
    // motionLength + 2 radii + margin; a hundredth more covers the rounding
    // of the reach test.
    const float boxReach = (motionLength + radius + largestRadius_ + cullMargin) * 1.01f;
    if (!useGrid_ || !grid_.mark(centre, boxReach, nearBits_, near)) {
        // Four balls at a time from the columns: their squared distances side
        // by side, then a bit for each within reach, taken in list order.
        using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
        using LaneBits = std::int32_t __attribute__((vector_size(4 * sizeof(std::int32_t))));
        const LaneBits laneBit = {1, 2, 4, 8};
        const Lanes px = Lanes{} + p0.x;
        const Lanes py = Lanes{} + p0.y;
        const Lanes pz = Lanes{} + p0.z;
        const Lanes reachSquared = Lanes{} + ballReachSquared;
        const float* xs = ballColumns_.data();
        const float* ys = xs + columnSize_;
        const float* zs = ys + columnSize_;
        for (std::size_t base = 0; base < count; base += 4) {
            Lanes x;
            Lanes y;
            Lanes z;
            std::memcpy(&x, xs + base, sizeof x);
            std::memcpy(&y, ys + base, sizeof y);
            std::memcpy(&z, zs + base, sizeof z);
            const Lanes dx = x - px;
            const Lanes dy = y - py;
            const Lanes dz = z - pz;
            // As the plain test: NaN counts as within reach.
            const LaneBits inReach = ~(dx * dx + dy * dy + dz * dz > reachSquared) & laneBit;
            unsigned bits = static_cast<unsigned>(inReach[0] | inReach[1] | inReach[2] | inReach[3]);
            while (bits != 0) {
                const std::size_t k = base + static_cast<std::size_t>(__builtin_ctz(bits));
                bits &= bits - 1;
                if (k < count && k != i) {
                    sweep(k);
                }
            }
        }
        return;
    }
    // The balls within reach in list order, each bit cleared for the next pass.
    for (std::size_t word = 0; word < nearBits_.size(); ++word) {
        std::uint64_t bits = nearBits_[word];
        nearBits_[word] = 0;
        while (bits != 0) {
            sweep(64 * word + static_cast<std::size_t>(__builtin_ctzll(bits)));
            bits &= bits - 1;
        }
    }
}

bool PhysicsSettings::pushOutOfCandidates(Vector3& centre, float radius) const {
    bool moved = false;
    for (const Triangle* triangle : candidates_) {
        if (triangle->usable() && pushOut(*triangle, centre, radius)) {
            moved = true;
        }
    }
    return moved;
}

bool PhysicsSettings::startsInsideCandidate(const Vector3& centre, float radius) const {
    for (const Triangle* triangle : candidates_) {
        // The height over the plane from the frame, without the corners:
        // clearly outside (0, radius), the plane distance of pushOut is too.
        const float height = transformed(centre, triangle->edgeRows(0)).y;
        if (height > radius + cullMargin || height < -cullMargin) {
            continue;
        }
        Vector3 moved = centre;
        if (triangle->usable() && pushOut(*triangle, moved, radius)) {
            return true;
        }
    }
    return false;
}

bool PhysicsSettings::pushOut(const Triangle& triangle, Vector3& centre, float radius) const {
    const Vector3 a = *triangle.vertex(0);
    const Vector3 n = triangle.normal();
    const float planeDistance = (centre - a).dot(n);
    // Behind the plane or on it, the side the ball came from is unknown; at
    // radius or more from the plane it is at radius or more from the triangle.
    if (!(planeDistance > 0.0f) || !(planeDistance < radius)) {
        return false;
    }
    const Vector3 nearest = closestPointOnTriangle(centre, a, *triangle.vertex(1), *triangle.vertex(2), n);
    const Vector3 away = centre - nearest;
    const float distance = away.length();
    if (!(distance < radius) || !(distance > 0.0f)) {
        return false;
    }
    centre = nearest + away * ((radius + epsilon) / distance);
    return true;
}

float PhysicsSettings::sweepFace(Vector3 p0, Vector3 p1, float radius, const Triangle& triangle,
                                 Vector3 n) const {
    return faceTime(p0, p1, radius, triangle, n, epsilon);
}

float PhysicsSettings::sweepEdge(Vector3 p0, Vector3 p1, float radius, const Vector3& edgeEnd,
                                 const float* edgeRows, Vector3 n) const {
    return edgeTime(p0, p1, radius, edgeEnd, edgeRows, n);
}

float PhysicsSettings::sweepPoint(Vector3 p0, Vector3 p1, float radius, const Vector3& point,
                                  Vector3 n) const {
    return pointTime(p0, p1, radius, point, n);
}

float PhysicsSettings::sweepBall(Vector3 p0, Vector3 p1, float radius, const Ball& other,
                                 Vector3& normalOut) const {
    const Vector3 centre = other.position();
    normalOut = p0 - centre;
    normalOut.normalize();
    // The other ball stands still; contact a little short of the two radii.
    const float t = sweepPoint(p0, p1, radius + other.radius - epsilon, centre, normalOut);
    return t >= 0.0f && t < 1.0f ? t : 1.0f;
}

void PhysicsSettings::keepNearest(float t, float& best, const Vector3& candidate, Vector3& sum) const {
    // Only real contacts count: were a 1 allowed to join a best time just
    // below 1, every test that missed would add its normal to the sum.
    if (!(t < 1.0f)) {
        return;
    }
    if (std::fabs(t - best) < epsilon && best != 1.0f) {
        sum += candidate;  // simultaneous: best stays, even if t is a little smaller
    } else if (t < best) {
        best = t;
        sum = candidate;
    }
}

void PhysicsSettings::kick(const std::vector<Ball*>& balls, std::size_t i) {
    Ball& ball = *balls[i];
    const Vector3 position = ball.position();
    bool haveTarget = false;
    Vector3 target;
    float targetLength = 0.0f;
    for (std::size_t k = 0; k < balls.size(); ++k) {
        if (k == i || balls[k]->kind == ball.kind) {
            continue;
        }
        // Kind 1 is sent towards the nearest ball of another kind, kind 2 away.
        const Vector3 candidate =
            ball.kind == 1 ? balls[k]->position() - position : position - balls[k]->position();
        const float length = candidate.length();
        // A ball at the very same place gives no direction; its normalisation
        // would make the velocity, and then the position, NaN for good.
        if (length == 0.0f) {
            continue;
        }
        if (!haveTarget || length < targetLength) {
            haveTarget = true;
            target = candidate;
            targetLength = length;
        }
    }

    const float speed = static_cast<float>(std::rand() % kickSpeeds);
    if (haveTarget) {
        target.normalize();
        ball.setVelocity(target * speed);
    } else {
        const float z = drawWhole(horizontalKickValues, horizontalKickOffset);
        const float x = drawWhole(horizontalKickValues, horizontalKickOffset);
        ball.setVelocity(Vector3(x, 0.0f, z));
    }
    ++counters.kicks;
}

void PhysicsSettings::putBack(Ball& ball) {
    const float positionZ = drawWhole(putBackValues, putBackOffset);
    const float positionX = drawWhole(putBackValues, putBackOffset);
    const float velocityZ = drawWhole(putBackValues, putBackOffset);
    const float velocityX = drawWhole(putBackValues, putBackOffset);
    ball.setPosition(Vector3(positionX, putBackHeight, positionZ));
    ball.setVelocity(Vector3(velocityX, 0.0f, velocityZ));
    ++counters.fallPutBacks;
}
