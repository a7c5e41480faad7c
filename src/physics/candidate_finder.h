#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/lanes.h"
#include "math/vector3.h"
#include "octree/sphere_motion.h"

class Ball;
class OctreeNode;
class Triangle;
struct EarliestContact;

// Another ball that a pass may meet: its index in the step's list and where
// it stands, centre and radius.
struct NearBall {
    std::uint32_t index;
    float x;
    float y;
    float z;
    float radius;
};

static_assert(offsetof(NearBall, y) == offsetof(NearBall, x) + sizeof(float) &&
                  offsetof(NearBall, z) == offsetof(NearBall, x) + 2 * sizeof(float) &&
                  offsetof(NearBall, radius) == offsetof(NearBall, x) + 3 * sizeof(float),
              "a near ball's centre and radius are four floats side by side");

// The centres and radii of four near balls in a row, lane k of each from
// ball k, for the loops that look at near balls four at a time.
struct NearBallLanes {
    Lanes x;
    Lanes y;
    Lanes z;
    Lanes radius;
};
inline NearBallLanes loadNearBalls(const NearBall* four) {
    NearBallLanes lanes{loadLanes(&four[0].x), loadLanes(&four[1].x), loadLanes(&four[2].x),
                        loadLanes(&four[3].x)};
    transpose(lanes.x, lanes.y, lanes.z, lanes.radius);
    return lanes;
}

// Balls that stand at the very same place, the same bits of centre and
// radius: a rule that reads the balls one by one gives each of them the same
// answer as long as what it works on has not changed, so they are handed on
// once, with their indices in list order.
struct NearStack {
    float x;
    float y;
    float z;
    float radius;
    const std::uint32_t* first;
    const std::uint32_t* last;
};

// The near balls of a pass, in list order: a view of the finder's own
// buffer, good until it is asked again. Those of nearGroups may hold stacks
// besides: their members are near balls as well, which come between the
// others by their indices.
struct NearBalls {
    const NearBall* first;
    const NearBall* last;
    const NearStack* firstStack = nullptr;
    const NearStack* lastStack = nullptr;

    // The balls that are not in a stack.
    const NearBall* begin() const { return first; }
    const NearBall* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    bool hasStacks() const { return firstStack != lastStack; }
};

// Which triangles and balls the exact tests of a pass look at. Every finder
// gives the same earliest contact, bit for bit: one may leave out a triangle
// or a ball only where each of its tests would give no contact, and keeps the
// rest in the order the octree and the ball list give them, repeats included.
// The step asks in this order: beginStep, then for each pass of ball i
// findTriangles (or clear) and nearGroups; then, while the pass leaves a
// start overlap, findTriangles, findAllTriangles and nearGroups again, in any
// order, as often as its start moves; then nearBalls, when the last view held
// stacks, and earliestTriangleContact. The ball
// contacts are read from the near balls asked for last, so that view must
// outlive findTriangles, findAllTriangles and earliestTriangleContact; a ball
// that comes to rest asks nearestBall. Once ball i is done, ballDone(i). A ball
// just put back asks the same for a motion that ends where it starts, before
// its ballDone.
class CandidateFinder {
public:
    virtual ~CandidateFinder() = default;

    // The step is about to move these balls, which stand where they are.
    virtual void beginStep(const std::vector<Ball*>& balls) = 0;
    // Ball i has done its passes of this step and stands where it ends.
    virtual void ballDone(std::size_t i, const Ball& ball) = 0;

    // The triangles of a pass of ball i from the octree. With
    // onlyReachable() the list holds only usable ones within reach of the
    // motion.
    virtual void findTriangles(const OctreeNode& root, std::size_t i, const SphereMotion& motion) = 0;
    // Every triangle the octree holds in the cube about the sphere, as its
    // plain query gives them (usable or not): what a ball that starts inside
    // a triangle is pushed out of.
    void findAllTriangles(const OctreeNode& root, const Vector3& centre, float radius);
    // What a ball that starts inside a triangle is pushed out of, about the
    // start of the motion: the triangles of findAllTriangles(root, start,
    // |end - start| + radius) in its order, or of them, in that order with
    // the repeats, at least every usable one that comes within pushReach of
    // the start or within reach of the motion (as findTriangles keeps them).
    // This plain form gives them all.
    virtual void findPushable(const OctreeNode& root, const SphereMotion& motion);
    // Moves the centre, where the last findPushable or findAllTriangles
    // started, as pushOutOfAll would among all the triangles of the plain
    // query there; when the pushes would take it beyond what the list
    // answers for, the list becomes that of the plain query.
    bool pushOutOfTriangles(Vector3& centre, float radius, float epsilon, int* refused);
    // What a move that stays within the radius of the centre may cross
    // (stopBeforeFaces, slideBeforeFaces): the triangles of
    // findAllTriangles(root, centre, radius) in its order, or of them at
    // least every usable one that comes within the radius of the centre.
    // This plain form gives them all.
    virtual void findCrossable(const OctreeNode& root, const Vector3& centre, float radius);
    // No triangles: a level without any.
    void clear();
    const std::vector<Triangle*>& triangles() const { return triangles_; }
    bool onlyReachable() const { return onlyReachable_; }

    // Merges the seven tests of each triangle of the list that the motion
    // may meet into contact, in list order.
    virtual void earliestTriangleContact(const SphereMotion& motion, EarliestContact& contact) = 0;
    // The balls other than ball i that its motion may meet, in list order.
    virtual NearBalls nearBalls(std::size_t i, const SphereMotion& motion) = 0;
    // The same balls, those at one place maybe as a stack. This plain form
    // gives none.
    virtual NearBalls nearGroups(std::size_t i, const SphereMotion& motion) { return nearBalls(i, motion); }

    // The ball nearest to ball i where the balls stand now, by the length of
    // the difference of the centres, among the others whose kind is not
    // skippedKind and that lie at a distance above 0; the first in list
    // order among equals. A first such ball in list order whose length is
    // not a number is never replaced. -1 when there is none. This plain form
    // looks at every ball.
    virtual int nearestBall(const std::vector<Ball*>& balls, std::size_t i, int skippedKind);

protected:
    CandidateFinder();

    // Reused by every pass, so that warm passes allocate nothing.
    std::vector<Triangle*> triangles_;
    bool onlyReachable_ = false;
    // The plain query that the list is taken from, and how far from its
    // centre the list holds every usable triangle of it: infinite for the
    // whole list.
    void takenFrom(const OctreeNode* root, const Vector3& centre, float radius, float complete);
    const OctreeNode* listRoot_ = nullptr;
    Vector3 listCentre_;
    float listRadius_ = 0.0f;
    float listComplete_ = 0.0f;
    // Room for every ball of the step, filled from the front by nearBalls.
    std::vector<NearBall> nearBalls_;
};
