#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "octree/reach_cache.h"
#include "physics/ball_cells.h"
#include "physics/candidate_finder.h"
#include "physics/sweep.h"

// Leaves out the triangles and balls that a pass cannot reach: their
// bounds, or one side of a triangle (its plane or an edge), lie farther than
// the radii and cullMargin from the pass's motion. A repeat of a triangle earlier in the pass has the
// times of the first time merged again instead of tested again. The exact
// tests of what is left out would all give 1, which changes nothing, so the
// step's results are those of ExactCandidateFinder bit for bit.
class CulledCandidateFinder : public CandidateFinder {
public:
    CulledCandidateFinder();

    // How much farther than the radii a triangle or ball must lie to be left
    // out, well above rounding.
    static constexpr float cullMargin = 0.1f;

    // Keeps the places of the balls, and forgets the reach queries kept for
    // a ball that is not the one they were kept for.
    void beginStep(const std::vector<Ball*>& balls) override;
    void ballDone(std::size_t i, const Ball& ball) override;
    // The octree's reach query with what it kept for this ball.
    void findTriangles(const OctreeNode& root, std::size_t i, const SphereMotion& motion) override;
    // The reach query of a sphere at rest at the centre with the radius: a
    // dense leaf's triangles far from the centre are left out.
    void findCrossable(const OctreeNode& root, const Vector3& centre, float radius) override;
    // The reach query about the start with pushReach(radius), widened to
    // the motion: a dense leaf's triangles far from the start are left out.
    void findPushable(const OctreeNode& root, const SphereMotion& motion) override;
    // How far from a ball's start its push-out list holds every usable
    // triangle: far enough for the pushes to take the ball as far as its
    // radius from there, which they seldom do (one push is no longer than
    // the radius and the simulation's epsilon).
    static float pushReach(float radius) { return 2.0f * radius; }
    void earliestTriangleContact(const SphereMotion& motion, EarliestContact& contact) override;
    NearBalls nearBalls(std::size_t i, const SphereMotion& motion) override;
    // Balls made at the very same place and not yet placed come as stacks.
    NearBalls nearGroups(std::size_t i, const SphereMotion& motion) override;
    // With the balls in cubes, the nearest ball is looked for in the cubes
    // about ball i, ring by ring, until no farther cube can hold a nearer one.
    int nearestBall(const std::vector<Ball*>& balls, std::size_t i, int skippedKind) override;

private:
    void storePlace(std::size_t i, const Ball& ball);
    // Whether the cube about the sphere lies above the tree's box, so that
    // a query there gives no triangle (a ball lifted high over a crowd).
    static bool missesTree(const OctreeNode& root, const Vector3& centre, float radius);
    // The near balls of nearBalls (stacks taken apart) or of nearGroups.
    NearBalls gatherNear(std::size_t i, const SphereMotion& motion, bool grouped);
    // Puts the balls not yet placed that stand at one place with others into
    // stacks, which the cubes of the balls leave out.
    void makeStacks(const std::vector<Ball*>& balls);
    // Takes ball k out of its stack and files it in the cubes where it stands.
    void leaveStack(std::size_t k);
    // The near ball k at next, as its place stands.
    NearBall* addNearBall(NearBall* next, std::size_t k) const;
    // Writes from next on the balls k != i whose centre lies within reach of
    // p0, in list order, four at a time from the columns.
    NearBall* scanBalls(NearBall* next, std::size_t i, const Vector3& p0, float reachSquared) const;
    // Keeps in keptNear_ the balls k != i of the cubes that the box low..high
    // widened by room meets whose centre lies within reach + room of p0, in
    // list order, and that region as the one they answer for; false,
    // keeping nothing, when the box spans too many cubes. The stacks there
    // that hold balls are written to nearStacks_ (stackCount of them) when
    // grouped, else their members are among the balls; the region then
    // answers for no later search.
    bool keepNear(std::size_t i, const Vector3& p0, float reach, const float* low, const float* high,
                  float room, float rise, bool grouped, std::size_t& stackCount);
    // Whether keptNear_ holds every ball of ball i's search about p0 within
    // reach and the box low..high: kept for that ball since no ball moved,
    // about a box and a sphere that hold these.
    bool keepsNear(std::size_t i, const Vector3& p0, float reach, const float* low, const float* high) const;
    // Writes from next on, in list order, the kept balls whose centre lies
    // within reach of p0, as the scan has it.
    NearBall* keptWithin(NearBall* next, const Vector3& p0, float reachSquared) const;
    // A length within which every ball about p lies among the kept ones.
    float keptCover(const Vector3& p) const;
    // How far p lies from the kept start, or from the rise above it.
    float distanceFromKept(const Vector3& p) const;

    // What the reach queries of each ball keep for its next passes, and the
    // ball each was kept for.
    std::vector<ReachCache> reachCaches_;
    std::vector<const Ball*> cachedBalls_;
    // The results of the distinct triangles tested so far in a pass, the
    // first maxRecalled of them (a pass tests a few dozen at most, and a
    // repeat beyond them is tested again, with the same results), found by
    // the triangle's address in a table of twice as many slots; a slot
    // belongs to the pass of its stamp.
    struct RecallSlot {
        const Triangle* triangle;
        std::uint32_t pass;
        std::uint32_t tested;  // into tested_
    };
    static constexpr std::size_t maxRecalled = 32;
    static constexpr int recallBits = 6;
    static_assert(2 * maxRecalled <= std::size_t(1) << recallBits, "a run of slots must end");
    void beginRecall();
    static std::size_t recallSlot(const Triangle* triangle);
    // The results of the triangle's first test in this pass, or null.
    const TriangleSweep* recall(const Triangle* triangle) const;
    // Where the first test of the triangle in this pass writes its results:
    // its entry of the table, or a scratch one once the table is full.
    TriangleSweep& remember(const Triangle* triangle);
    std::array<TriangleSweep, maxRecalled> tested_{};
    std::size_t testedCount_ = 0;
    TriangleSweep unrecalled_{};
    std::array<RecallSlot, std::size_t(1) << recallBits> recallSlots_{};
    std::uint32_t recallPass_ = 0;
    // The motion of the last reach query, which left out every triangle whose
    // bounds miss the box that it sweeps.
    SphereMotion listMotion_{};
    // x, y, z and radius of every ball, side by side for the reach test of
    // the ball loop; entry i is brought up to date when ball i is done, and
    // no other ball moves meanwhile.
    std::vector<float> ballPlaces_;
    // The same x, y and z as three columns of columnSize_ entries each, for
    // the ball loop that looks at every ball.
    std::vector<float> ballColumns_;
    std::size_t columnSize_ = 0;
    std::size_t ballCount_ = 0;
    // The largest radius among the balls of this step.
    float largestRadius_ = 0.0f;
    // The kind of every ball, and how many balls are of kind 1 and of kind 2.
    std::vector<int> kinds_;
    std::array<std::size_t, 2> kindCounts_{};
    // The balls filed by their places, kept up to date with ballPlaces_;
    // one bit per ball for those gathered for a pass, and room for their
    // indices.
    BallCells cells_;
    std::vector<std::uint64_t> nearBits_;
    std::vector<std::uint32_t> nearIndices_;
    // Balls just made that stand at the very same place, the same bits of
    // centre and radius, as others not yet placed: many are made on few
    // places, and every ball being placed would otherwise look at each. A
    // stack's members are stackMembers_[first, last), in list order; a
    // ball leaves its stack when it is asked about or done, and the stacks
    // are empty once every ball is placed. The stacks are filed in cubes of
    // their own, by their places.
    struct Stack {
        std::uint32_t first;
        std::uint32_t last;
    };
    static constexpr std::uint32_t noStack = 0xffffffffu;
    static constexpr std::size_t stackFrom = 32;
    std::vector<std::uint32_t> stackOf_;
    std::vector<std::uint8_t> stacked_;
    std::vector<std::uint32_t> stackMembers_;
    std::vector<Stack> stacks_;
    std::vector<float> stackPlaces_;
    std::size_t stackedCount_ = 0;
    BallCells stackCells_;
    float stacksLow_[3] = {};
    float stacksHigh_[3] = {};
    std::vector<std::uint64_t> stackBits_;
    std::vector<std::uint32_t> stackIndices_;
    std::vector<NearStack> nearStacks_;
    // The balls not yet placed, sorted by place while the stacks are made.
    std::vector<std::uint32_t> unplaced_;
    // Whether this step files the balls in cubes: only for more balls than
    // cellsFrom.
    bool useCells_ = false;
    static constexpr std::size_t cellsFrom = 256;
    // The balls the last search from the cubes gathered, and about what: a
    // ball held off the others, or pushed out of them round after round,
    // searches again about nearly the same place, and finds them among
    // these until a ball moves. A second search of a ball that these do not
    // answer gathers about a region larger than its own by nearRoom.
    static constexpr float nearRoom = 0.5f;
    // A ball that searches again straight above its last search (lifted
    // onto others) gathers about the rise of climbRoom above its start too.
    static constexpr float climbRoom = 36.0f;
    std::vector<NearBall> keptNear_;
    std::size_t keptCount_ = 0;
    bool nearKept_ = false;
    std::size_t keptBall_ = 0;
    Vector3 keptStart_{};
    float keptRise_ = 0.0f;
    float keptReach_ = 0.0f;
    float keptLow_[3] = {};
    float keptHigh_[3] = {};
};
