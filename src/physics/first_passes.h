#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/thread_pool.h"
#include "math/vector3.h"
#include "octree/sphere_motion.h"
#include "physics/culled_candidate_finder.h"

class Ball;
class OctreeNode;
struct EarliestContact;

// The part of each ball's first pass that depends on nothing but the ball and
// the level, worked out for every ball side by side on several threads before
// the step moves any: the reach query's list of triangles and the earliest
// triangle contact of the motion the ball would make from where it stands.
// The step still runs one ball after the other. A pass takes an answer only
// for the very motion it was worked out for, bit for bit: the list and the
// contact are functions of the motion alone (the reach caches change how fast
// a query runs, never what it gives), so taking one gives what working it out
// again would. A ball that an earlier ball struck, or one pushed out of a
// start overlap, has another motion and asks the finder as before.
class FirstPasses {
public:
    FirstPasses();
    ~FirstPasses();
    FirstPasses(const FirstPasses&) = delete;
    FirstPasses& operator=(const FirstPasses&) = delete;

    // Works out the answers for the balls as they stand for a step of dt,
    // with the finder's reach caches (whose beginStep has seen these balls)
    // on `threads` threads, the caller's included; made once for a count.
    // With fewer than 2 threads, or no tree, nothing is worked out and every
    // take fails.
    void begin(const std::vector<Ball*>& balls, const OctreeNode* root, double dt, Vector3 gravity,
               float epsilon, unsigned threads, CulledCandidateFinder& finder);
    // Forgets the answers: the finder's lists are its own again.
    void end();

    // When the answer for ball i was worked out for this very motion, hands
    // its triangles to the finder of begin as its reach query would, and true.
    bool takeTriangles(std::size_t i, const SphereMotion& motion);
    // The near balls of ball i for this motion: from the candidates worked
    // out for it when it is the very motion, else asked of the finder.
    NearBalls nearBalls(std::size_t i, const SphereMotion& motion, CandidateFinder& finder);
    // The same for the earliest triangle contact, which must be as new.
    bool takeContact(std::size_t i, const SphereMotion& motion, EarliestContact& contact) const;

    // What was taken and what was asked for again since these were made, and
    // the wall time of the work side by side, in seconds.
    struct Counters {
        long long taken = 0;
        long long redone = 0;
        double seconds = 0.0;
    };
    const Counters& counters() const { return counters_; }

    // The motion of a pass of remaining seconds from where the ball stands, as
    // the step predicts it.
    static SphereMotion predictedMotion(const Ball& ball, Vector3 gravity, double remaining);

private:
    struct Answer {
        SphereMotion motion;
        float time;
        Vector3 normalSum;
        std::uint32_t worker;
        std::uint32_t count;
        std::size_t first;  // into the worker's list
        std::size_t all;
        // The balls that may be near, into the worker's candidates.
        std::size_t nearFirst;
        std::size_t nearCount;
        bool nearReady;
        bool ready;
        // Whether the ball's first pass has asked for its triangles yet.
        bool asked;
    };
    // A thread's own finder (its list and its recall of tested triangles)
    // and the lists of the balls it did, one after the other.
    struct Worker {
        CulledCandidateFinder finder;
        std::vector<Triangle*> lists;
        std::vector<std::uint32_t> nears;
        // A bit per ball, for the finder's cubes.
        std::vector<std::uint64_t> bits;
    };
    class Job;
    const Answer* answer(std::size_t i, const SphereMotion& motion) const;

    std::unique_ptr<ThreadPool> pool_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Answer> answers_;
    std::size_t ballCount_ = 0;
    // The most triangles and near candidates of one step, over all threads.
    std::size_t mostTriangles_ = 0;
    std::size_t mostNears_ = 0;
    float epsilon_ = 0.0f;
    CulledCandidateFinder* finder_ = nullptr;
    Counters counters_;
};
