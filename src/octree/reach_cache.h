#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vector3.h"
#include "octree/bounding_box.h"
#include "octree/reach_quad.h"

// What the reach queries of one moving sphere keep for the next ones: the
// leaves that the cube about a larger sphere (an earlier centre and a
// radius with room to spare) reaches, in the order the tree's walk visits
// them, repeats included, and in each the usable triangles that may lie
// within that sphere, copied lane by lane into quads of the cache's own,
// four to a quad but for each leaf's last, in the walk's order: the tree's
// quads keep only two or three such lanes on average, so a query that read
// them would test nearly twice the quads. A later query whose sphere lies
// inside the larger one walks these leaves instead of the tree: a leaf meets
// its cube only if every node above it does (a child's box lies inside its
// parent's), so it visits the very leaves of the walk in the same order.
// OctreeNode::collectReachable fills and reads it; its storage is allocated
// once, when it is made, and a fill that does not fit leaves it empty. Such
// a fill is not tried again about a sphere inside the one that did not fit
// (with retryRoom to spare), where too many triangles lie as well, as on a
// fan of slivers: the walk of each try would be lost.
class ReachCache {
public:
    // Leaves and triangles one cache holds at most.
    static constexpr std::size_t maxLeaves = 96;
    static constexpr std::size_t maxReferences = 384;
    // Quads those need at most: each leaf's last may be short by three lanes.
    static constexpr std::size_t maxQuads = maxReferences / ReachQuad::lanes + maxLeaves * 3 / 4;

    // How much larger than the fill that did not fit a sphere must be, or
    // how far off, for a fill about it to be tried.
    static constexpr float retryRoom = 1.0f;

    ReachCache();

    // Forgets what it holds and any fill that did not fit; the next query
    // walks the tree again.
    void clear() {
        root_ = nullptr;
        failedRoot_ = nullptr;
    }
    bool empty() const { return root_ == nullptr; }

    // For the tree's walk and the queries that read it back.
    struct Leaf {
        BoundingBox box;
        std::uint32_t first;  // into quads
        std::uint32_t count;  // quads kept
        std::uint32_t size;   // triangles the leaf holds
    };

    // Starts a fill about centre with the radius for the tree of this root
    // and build number.
    void begin(const void* root, std::uint64_t build, Vector3 centre, float radius);
    // Adds a leaf of the given size and box; false when it does not fit,
    // which leaves the cache empty.
    bool addLeaf(const BoundingBox& box, std::size_t size);
    // Adds the lanes of a quad of the last leaf (none: nothing) after those
    // added before; false when they do not fit, which leaves the cache empty.
    bool addReference(const ReachQuad& quad, unsigned lanes);

    // True when the cache was filled for this tree and the query's sphere,
    // centre and radius `need`, lies inside the cache's with room for rounding.
    bool holds(const void* root, std::uint64_t build, Vector3 centre, float need) const;
    // False when a fill about this sphere for this tree lies inside one that
    // did not fit, widened by retryRoom.
    bool mayFill(const void* root, std::uint64_t build, Vector3 centre, float radius) const;

    Vector3 centre() const { return centre_; }
    float radius() const { return radius_; }
    const std::vector<Leaf>& leaves() const { return leaves_; }
    const std::vector<ReachQuad>& quads() const { return quads_; }

private:
    // Leaves the cache empty and keeps the fill's sphere as one that did not fit.
    void giveUp();
    // Whether the sphere, centre and radius `need`, lies inside the one about
    // `centre` with `radius`, with room for rounding. NaN fails.
    static bool inside(Vector3 centre, float need, Vector3 around, float radius);

    const void* root_ = nullptr;
    std::uint64_t build_ = 0;
    Vector3 centre_;
    float radius_ = 0.0f;
    std::vector<Leaf> leaves_;
    std::vector<ReachQuad> quads_;
    // The triangles in quads_, which maxReferences bounds.
    std::size_t triangles_ = 0;
    // Lanes used in the last leaf's last quad; 0 for none, or a new leaf.
    int lastQuadLanes_ = 0;
    // The last fill that did not fit, for this root and build; null for none.
    const void* failedRoot_ = nullptr;
    std::uint64_t failedBuild_ = 0;
    Vector3 failedCentre_;
    float failedRadius_ = 0.0f;
};
