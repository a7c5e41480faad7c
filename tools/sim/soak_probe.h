#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "math/vector3.h"
#include "physics/step_observer.h"

class Ball;
class OctreeNode;
class Triangle;

// Watches the balls from frame to frame for the faults a user would see:
// coordinates that are not finite, a centre that crosses a level triangle
// from its front to its back through the inside (tunnelling), a centre
// closer to a face than its radius, and two balls closer than the sum of
// their radii. Reads the level through the octree. Watches every pass of
// the step too (set it as the settings' observer) for the paths the balls
// were given.
class SoakProbe : public StepObserver {
public:
    // epsilon: the simulation's (PhysicsSettings::epsilon).
    SoakProbe(const OctreeNode* root, float epsilon);

    // Call with the same list before and after each simulation step of dt
    // seconds under the given gravity.
    void before(const std::vector<Ball*>& balls);
    void after(const std::vector<Ball*>& balls, int frame, double dt, float gravity);
    // Adds the pass's motion to its ball's path of the frame.
    void onPass(const PassView& pass) override;
    // The figures of leaps, edges and corners and energy, as --stats prints
    // them.
    void printMotionFigures() const;

    // Whether a centre's move over one frame is a put-back's jump and no
    // motion through the level: it lands near putBackHeight, moved up or
    // down by a few units when it lands inside another ball, and no ball
    // rises that far in one frame by itself (the fastest, kicked straight
    // up, rises about 10 in the longest step).
    static bool wasPutBack(const Vector3& from, const Vector3& to);

    // Ball-frames with a coordinate of position or velocity not finite.
    long long nonFinite = 0;
    // Frame motions of a centre through a triangle from front to back.
    long long crossings = 0;
    // The most by which a centre came closer than its radius to a face that
    // it was in front of and over the inside of, at the end of a frame.
    float deepestPenetration = 0.0f;
    int deepestFrame = -1;
    // The most by which two centres came closer than the sum of the radii at
    // the end of a frame, and the frame.
    double deepestBallOverlap = 0.0;
    int deepestBallOverlapFrame = -1;
    // The same for the pairs that ended the frame deeper in one another than
    // they began it: balls sinking in, not balls that were made or put back
    // inside one another and are still leaving.
    double deepestSinking = 0.0;
    int deepestSinkingFrame = -1;
    // Ball-frames whose ball started the frame closer to another ball than
    // their contact distance, the sum of the radii less epsilon.
    long long ballFramesStartedOverlapped = 0;
    // The same for the border of a triangle: a centre on its front side
    // closer than its radius to the triangle's nearest edge or corner.
    float deepestBorderPenetration = 0.0f;
    int deepestBorderFrame = -1;
    // One-frame moves of a ball longer than it can go by itself: the larger
    // of its speeds before and after the frame times dt, the fall of
    // gravity over dt, and one unit. A put-back is no leap.
    long long leaps = 0;
    // Those after the first frame, which also places the balls made inside
    // one another.
    long long laterLeaps = 0;
    float largestLeap = 0.0f;
    int largestLeapFrame = -1;
    std::size_t largestLeapBall = 0;
    Vector3 largestLeapFrom;
    Vector3 largestLeapTo;
    // One-frame moves of a ball longer than the motions its passes were
    // given in that frame, added up, and one unit: a ball carried where no
    // pass took it (lifted, pushed out far), which a leap also counts for a
    // ball that took a striker's speed in the frame and moved at it. A
    // put-back is no jump. Counted only while the probe watches the passes.
    long long jumps = 0;
    long long laterJumps = 0;
    float largestJump = 0.0f;
    // The total energy of the balls, half the squared speed and gravity times
    // the height of each (per unit mass): before the first frame, the most
    // after any frame, and the largest rise in one frame.
    double startEnergy = 0.0;
    double highestEnergy = 0.0;
    double largestEnergyGain = 0.0;
    int largestEnergyGainFrame = -1;
    // The same from the end of the first frame on.
    double placedEnergy = 0.0;
    double laterHighestEnergy = 0.0;
    double laterLargestEnergyGain = 0.0;
    int firstCrossingFrame = -1;
    // Where the first crossing went, and through which triangle.
    std::size_t firstCrossingBall = 0;
    Vector3 firstCrossingFrom;
    Vector3 firstCrossingTo;
    const Triangle* firstCrossingTriangle = nullptr;

private:
    void checkCrossing(std::size_t ball, const Vector3& from, const Vector3& to, int frame);
    void checkPenetration(const Vector3& centre, float radius, int frame);
    void checkLeap(std::size_t ball, const Vector3& from, const Vector3& to, float speed, int frame,
                   double dt, float gravity);
    void checkJump(std::size_t ball, const Vector3& from, const Vector3& to, int frame);
    static double energy(const std::vector<Ball*>& balls, float gravity);
    // Sorts the finite balls into cubes as wide as the two largest radii,
    // so that a ball meets only those of its own and the 26 cubes about it.
    void sortIntoCubes(const std::vector<Ball*>& balls);
    // Calls visit(k, depth) for the finite balls k other than the finite
    // ball i in its cube and the 26 about it, with how much closer their
    // centres are than the sum of the radii (negative when apart), until
    // visit returns false. Reads the cubes sortIntoCubes made last.
    template <typename Visit>
    void forEachNeighbour(const std::vector<Ball*>& balls, std::size_t i, Visit visit) const;
    // Calls overlap(i, k, depth) for every pair of finite balls closer than
    // the sum of their radii, depth being by how much.
    template <typename Overlap>
    void forEachOverlap(const std::vector<Ball*>& balls, Overlap overlap);
    // How much closer than the sum of their radii the centres of balls i
    // and k were before the frame (negative when apart, not a number when
    // either was not finite).
    double startDepth(std::size_t i, std::size_t k, const std::vector<Ball*>& balls) const;

    const OctreeNode* root_;
    float epsilon_;
    std::vector<Vector3> starts_;
    std::vector<float> startSpeeds_;
    // The motions of each ball's passes in this frame, added up.
    std::vector<double> paths_;
    bool watchesPasses_ = false;
    double lastEnergy_ = 0.0;
    bool energyStarted_ = false;
    std::vector<Triangle*> candidates_;
    // The finite balls by cube: its key and the ball's index, sorted; and
    // the cubes' width.
    std::vector<std::pair<std::uint64_t, std::size_t>> byCube_;
    double cubeWidth_ = 1.0;
    std::vector<char> overlapped_;
};
