#include "physics/push_out.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "level/triangle.h"
#include "math/lanes.h"
#include "math/vector3.h"
#include "physics/sweep.h"

namespace {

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

// The distance of the centre from the triangle's plane, as pushOut reads it,
// when it lies in front of the plane and closer than radius; where it does
// not, pushOut leaves the centre alone.
inline bool nearFront(const Triangle& triangle, const Vector3& centre, float radius, float& planeDistance) {
    planeDistance = (centre - *triangle.vertex(0)).dot(triangle.normal());
    // Behind the plane or on it, the side the ball came from is unknown; at
    // radius or more from the plane it is at radius or more from the triangle.
    return planeDistance > 0.0f && planeDistance < radius;
}

}  // namespace

Vector3 closestPoint(const Triangle& triangle, const Vector3& p) {
    return closestPointOnTriangle(p, *triangle.vertex(0), *triangle.vertex(1), *triangle.vertex(2),
                                  triangle.normal());
}

bool pushOut(const Triangle& triangle, Vector3& centre, float radius, float epsilon) {
    float planeDistance;
    if (!nearFront(triangle, centre, radius, planeDistance)) {
        return false;
    }
    const Vector3 nearest = closestPointOnTriangle(centre, *triangle.vertex(0), *triangle.vertex(1),
                                                   *triangle.vertex(2), triangle.normal());
    const Vector3 away = centre - nearest;
    const float distance = away.length();
    if (!(distance < radius) || !(distance > 0.0f)) {
        return false;
    }
    centre = nearest + away * ((radius + epsilon) / distance);
    return true;
}

namespace {

// pushOutOfAll's loop, which stops with beyondList before a push that would
// take the centre farther from its start than the leash.
NearPushOut pushOutOnLeash(const std::vector<Triangle*>& triangles, Vector3& centre, float radius,
                           float epsilon, float leash, int* refused) {
    const Vector3 start = centre;
    int refusals = 0;
    bool moved = false;
    for (const Triangle* triangle : triangles) {
        // As in startsInsideAny: most triangles fail pushOut's first test,
        // which costs no call here.
        float planeDistance;
        if (!triangle->usable() || !nearFront(*triangle, centre, radius, planeDistance)) {
            continue;
        }
        Vector3 out = centre;
        if (!pushOut(*triangle, out, radius, epsilon)) {
            continue;
        }
        // Out of one face but never through another: a push almost along a
        // plane (out of the edge of a face's neighbour) may reach past the
        // plane of a third face.
        if (crossesAnyFace(triangles, centre, out)) {
            ++refusals;
            continue;
        }
        // An infinite leash holds whatever the push gives, not a number included.
        if (leash != INFINITY && !((out - start).length() <= leash)) {
            centre = start;
            return NearPushOut::beyondList;
        }
        centre = out;
        moved = true;
    }
    if (refused != nullptr) {
        *refused += refusals;
    }
    return moved ? NearPushOut::moved : NearPushOut::none;
}

}  // namespace

bool pushOutOfAll(const std::vector<Triangle*>& triangles, Vector3& centre, float radius, float epsilon,
                  int* refused) {
    return pushOutOnLeash(triangles, centre, radius, epsilon, INFINITY, refused) == NearPushOut::moved;
}

NearPushOut pushOutOfNear(const std::vector<Triangle*>& triangles, Vector3& centre, float radius,
                          float epsilon, float complete, int* refused) {
    // A push is never longer than radius + epsilon.
    return pushOutOnLeash(triangles, centre, radius, epsilon, complete - radius - epsilon, refused);
}

bool startsInsideAny(const std::vector<Triangle*>& triangles, const Vector3& centre, float radius,
                     float epsilon) {
    for (const Triangle* triangle : triangles) {
        // Most triangles fail pushOut's first test, so it is asked here,
        // where it costs no call; the rest go through the whole push-out.
        float planeDistance;
        if (!triangle->usable() || !nearFront(*triangle, centre, radius, planeDistance)) {
            continue;
        }
        Vector3 moved = centre;
        if (pushOut(*triangle, moved, radius, epsilon)) {
            return true;
        }
    }
    return false;
}

namespace {

// The very test by which the ball sweep finds a start inside its contact
// distance reach of the other centre; there it would give no contact, or the
// time at which the ball comes out on the far side.
bool insideReach(const Vector3& centre, const Vector3& otherCentre, float reach) {
    return expandedDistanceSquared(centre, otherCentre) - reach * reach < 0.0f;
}

// insideReach of four other centres at once, lane by lane the same float
// operations in the same order.
inline __attribute__((always_inline)) LaneMask insideReach(const Vector3& centre, Lanes x, Lanes y, Lanes z,
                                                           Lanes reach) {
    const Lanes px = splat(centre.x);
    const Lanes py = splat(centre.y);
    const Lanes pz = splat(centre.z);
    const Lanes two = splat(2.0f);
    const Lanes distanceSquared =
        px * px + x * x - two * px * x + py * py + y * y - two * py * y + pz * pz + z * z - two * pz * z;
    return distanceSquared - reach * reach < splat(0.0f);
}

// The first ball from `from` on whose contact distance less epsilon holds
// both the start and the centre, by insideReach, or end. In a crowd most
// balls hold the start but no longer the centre once it has moved, so they
// are asked four at a time.
const NearBall* nextInside(const NearBall* from, const NearBall* end, const Vector3& start,
                           const Vector3& centre, float radius, float epsilon) {
    for (; end - from >= 4; from += 4) {
        const auto [x, y, z, r] = loadNearBalls(from);
        const Lanes reach = (splat(radius) + r) - splat(epsilon);
        const unsigned inside =
            laneBits(insideReach(start, x, y, z, reach)) & laneBits(insideReach(centre, x, y, z, reach));
        if (inside != 0) {
            return from + __builtin_ctz(inside);
        }
    }
    for (; from != end; ++from) {
        const Vector3 otherCentre(from->x, from->y, from->z);
        const float reach = (radius + from->radius) - epsilon;
        if (insideReach(start, otherCentre, reach) && insideReach(centre, otherCentre, reach)) {
            return from;
        }
    }
    return end;
}

}  // namespace

namespace {

// Whether two centres are the very same bits.
bool sameBits(const Vector3& a, const Vector3& b) {
    const float first[3] = {a.x, a.y, a.z};
    const float second[3] = {b.x, b.y, b.z};
    return std::memcmp(first, second, sizeof(first)) == 0;
}

// moveOutOfEach for a list with stacks; out of line, so that the plain
// loop stays as small as it was for the passes of a few balls.
template <typename Move>
__attribute__((noinline)) bool moveOutOfEachAmongStacks(const NearBalls& balls, Vector3& centre, float radius,
                                                        float epsilon, Move move) {
    const Vector3 start = centre;
    bool moved = false;
    // The members of a stack all give the answer of the first while the
    // centre stands where that one left it: of each stack that holds the
    // start only its first member after the last move of the centre is
    // taken, if the stack holds the centre, and the other balls come between
    // by their indices as before. The stacks that hold the start are kept
    // aside (the step is single-threaded; the list grows with the largest
    // crowd once).
    struct HeldStack {
        const NearStack* stack;
        // Its first member after the last move of the centre.
        const std::uint32_t* next;
        // Whether it holds the centre and its next member is still to come.
        bool due;
    };
    static std::vector<HeldStack> held;
    held.clear();
    for (const NearStack* s = balls.firstStack; s != balls.lastStack; ++s) {
        if (insideReach(start, Vector3(s->x, s->y, s->z), (radius + s->radius) - epsilon)) {
            held.push_back({s, s->first, true});
        }
    }
    const NearBall* const end = balls.end();
    const NearBall* unreached = balls.begin();
    const NearBall* single = nextInside(unreached, end, start, centre, radius, epsilon);
    // Every ball up to index reached has been looked at.
    std::int64_t reached = -1;
    for (;;) {
        HeldStack* stack = nullptr;
        for (HeldStack& h : held) {
            if (h.due && (stack == nullptr || *h.next < *stack->next)) {
                stack = &h;
            }
        }
        const bool fromStack = stack != nullptr && (single == end || *stack->next < single->index);
        if (!fromStack && single == end) {
            return moved;
        }
        const Vector3 before = centre;
        if (fromStack) {
            const NearStack& s = *stack->stack;
            moved |= move(Vector3(s.x, s.y, s.z), radius + s.radius);
            reached = *stack->next;
            // Its later members give the same while the centre stays.
            stack->due = false;
        } else {
            moved |= move(Vector3(single->x, single->y, single->z), radius + single->radius);
            reached = single->index;
        }
        const bool centreMoved = !sameBits(before, centre);
        if (centreMoved) {
            for (HeldStack& h : held) {
                const NearStack& s = *h.stack;
                h.next = std::upper_bound(h.next, s.last, static_cast<std::uint32_t>(reached));
                h.due = h.next != s.last &&
                        insideReach(centre, Vector3(s.x, s.y, s.z), (radius + s.radius) - epsilon);
            }
        }
        // The balls not in a stack after this one, against the centre as it
        // stands now.
        if (!fromStack || centreMoved) {
            while (unreached != end && unreached->index <= reached) {
                ++unreached;
            }
            single = nextInside(unreached, end, start, centre, radius, epsilon);
        }
    }
}

// Calls move(otherCentre, contact) for each ball, in list order, whose
// contact distance less epsilon holds both the start and the centre as the
// earlier moves left it (contact being the sum of the radii); move changes
// the centre and says whether it did. Only the balls that hold the centre
// where it starts: a candidate finder answers for those, not for every ball
// that the moves could reach.
template <typename Move>
bool moveOutOfEach(const NearBalls& balls, Vector3& centre, float radius, float epsilon, Move move) {
    if (balls.hasStacks()) {
        return moveOutOfEachAmongStacks(balls, centre, radius, epsilon, move);
    }
    const Vector3 start = centre;
    bool moved = false;
    for (const NearBall* next = nextInside(balls.begin(), balls.end(), start, centre, radius, epsilon);
         next != balls.end(); next = nextInside(next + 1, balls.end(), start, centre, radius, epsilon)) {
        moved |= move(Vector3(next->x, next->y, next->z), radius + next->radius);
    }
    return moved;
}

}  // namespace

bool pushOutOfBalls(const NearBalls& balls, Vector3& centre, float radius, float epsilon) {
    return moveOutOfEach(balls, centre, radius, epsilon, [&](const Vector3& otherCentre, float contact) {
        // To epsilon / 2 beyond the contact distance, short of the sum of
        // the radii: a row of balls that fits between two walls at the
        // contact distance is not made longer than the room it has.
        const Vector3 away = centre - otherCentre;
        const float distance = away.length();
        const float target = contact - epsilon / 2.0f;
        if (distance > 0.0f) {
            // Rounding alone may have put it inside; then moving it would not
            // take it farther out.
            if (!(distance < target)) {
                return false;
            }
            centre = otherCentre + away * (target / distance);
        } else {
            centre = otherCentre + Vector3(0.0f, target, 0.0f);
        }
        return true;
    });
}

bool liftOntoBalls(const NearBalls& balls, Vector3& centre, float radius, float epsilon, int direction) {
    return moveOutOfEach(balls, centre, radius, epsilon, [&](const Vector3& otherCentre, float contact) {
        // Onto the other ball straight above it, or under it straight below.
        const Vector3 away = centre - otherCentre;
        const float across = away.x * away.x + away.z * away.z;
        const float over = std::sqrt(std::max(0.0f, contact * contact - across));
        const float y = direction > 0 ? otherCentre.y + over : otherCentre.y - over;
        if (!(direction > 0 ? y > centre.y : y < centre.y)) {
            return false;
        }
        centre.y = y;
        return true;
    });
}

bool insideBall(const NearBall& other, const Vector3& centre, float radius, float epsilon) {
    return insideReach(centre, Vector3(other.x, other.y, other.z), radius + other.radius - epsilon);
}

bool touchingBall(const NearBall& other, const Vector3& centre, float radius, float epsilon) {
    // Far above the rounding of a distance between centres, far below the
    // room that a push out of a ball leaves (epsilon / 2).
    constexpr float touchingShare = 0.05f;
    return insideReach(centre, Vector3(other.x, other.y, other.z),
                       radius + other.radius - epsilon + epsilon * touchingShare);
}

bool overTriangle(const Triangle& triangle, const Vector3& p) {
    const Vector3 n = triangle.normal();
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = *triangle.vertex(i);
        const Vector3& b = *triangle.vertex((i + 1) % 3);
        if ((b - a).cross(p - a).dot(n) < 0.0f) {
            return false;
        }
    }
    return true;
}

namespace {

// The first usable triangle of the list whose plane the straight move from
// `from` to `to` crosses from the front to the back over the triangle
// (border included), and the share of the move at which it does; null when
// none.
const Triangle* firstCrossed(const std::vector<Triangle*>& triangles, const Vector3& from, const Vector3& to,
                             float& first) {
    const Vector3 move = to - from;
    first = 1.0f;
    const Triangle* crossed = nullptr;
    for (const Triangle* triangle : triangles) {
        if (!triangle->usable()) {
            continue;
        }
        const Vector3 n = triangle->normal();
        const Vector3& a = *triangle->vertex(0);
        const float before = (from - a).dot(n);
        const float after = (to - a).dot(n);
        if (!(before > 0.0f && after <= 0.0f)) {
            continue;
        }
        const float t = before / (before - after);
        if ((crossed == nullptr || t < first) && overTriangle(*triangle, from + move * t)) {
            first = t;
            crossed = triangle;
        }
    }
    return crossed;
}

}  // namespace

bool stopBeforeFaces(const std::vector<Triangle*>& triangles, const Vector3& from, Vector3& to,
                     float epsilon) {
    float first;
    const Triangle* crossed = firstCrossed(triangles, from, to, first);
    if (crossed == nullptr) {
        return false;
    }
    to = from + (to - from) * first + crossed->normal() * epsilon;
    return true;
}

bool slideBeforeFaces(const std::vector<Triangle*>& triangles, const Vector3& from, Vector3& to,
                      float epsilon) {
    float first;
    const Triangle* crossed = firstCrossed(triangles, from, to, first);
    if (crossed == nullptr) {
        return false;
    }
    const Vector3 n = crossed->normal();
    const Vector3 stop = from + (to - from) * first + n * epsilon;
    // What is left of the move, less its part into the face: along it.
    Vector3 along = to - stop;
    along = along - n * along.dot(n);
    to = stop + along;
    stopBeforeFaces(triangles, stop, to, epsilon);
    return true;
}

bool crossesAnyFace(const std::vector<Triangle*>& triangles, const Vector3& from, const Vector3& to) {
    float first;
    return firstCrossed(triangles, from, to, first) != nullptr;
}
