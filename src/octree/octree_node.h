#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "octree/bounding_box.h"
#include "octree/reach_quad.h"
#include "octree/sphere_motion.h"

class LeafIndex;
class ReachCache;
class Triangle;

// A node of the static octree over the level's collision triangles. A node is
// a leaf with a non-empty list and no children, or an inner node with an empty
// list and at least one child; a root given no triangles is an empty leaf.
// The build is in octree_node.cpp, the plain query in octree_query.cpp, the
// reach queries with their cache in octree_reach.cpp.
class OctreeNode {
public:
    // What keeps every build finite and about linear in the level. A node
    // that would be split stays a leaf when any of these says so; such a leaf
    // may hold splitThreshold or more references.
    struct Limits {
        // Stay a leaf when two or more octants would receive triangles and
        // every one of them would receive all: the split would separate
        // nothing, as for 45 triangles around one common point, which never
        // come apart. A single octant receiving all is split on.
        bool keepInseparable = true;
        // Stay a leaf when no side of the box is longer than this. A ball's
        // diameter: the query's cube about a ball is never narrower, so
        // smaller boxes cannot make its answers shorter. Negative: no limit.
        float smallestSplitSide = 6.0f;
        // Octants with equal boxes (those of a flat box) receive equal lists;
        // build one subtree and point both children at it. The memory stays
        // linear, and the queries and the drawing walk it once.
        bool shareEqualOctants = true;
        // The last guards: nodes this deep are never split (the root is 0),
        // and once the leaves hold this many references per triangle of the
        // level plus the spare ones, no further node is split. Nothing in a
        // level of reasonable scale comes near either; a dense fan hundreds
        // of times a ball's size would otherwise fill memory.
        int maxDepth = 20;
        std::size_t referencesPerTriangle = 16;
        std::size_t spareReferences = std::size_t(1) << 22;

        // Only the depth bound: the tree as a plain build makes it, for
        // comparisons on levels that such a build can handle.
        static Limits depthBoundOnly(int depth);
    };

    OctreeNode();
    ~OctreeNode();
    OctreeNode(const OctreeNode&) = delete;
    OctreeNode& operator=(const OctreeNode&) = delete;

    // Builds this node's subtree over the references (never copied) and the
    // box, in place of any subtree it had; false when a node cannot be made,
    // in which case the nodes made so far stay in place. The limits hold for
    // this build only; the nodes keep none of them.
    bool build(const std::vector<Triangle*>& triangles, const BoundingBox& box);
    bool build(const std::vector<Triangle*>& triangles, const BoundingBox& box, const Limits& limits);

    // Appends the triangles of every leaf whose box meets the cube about the
    // sphere, depth first in child order, repeats included: a triangle in
    // several leaves comes once from each. A node that two equal octants
    // share is walked once, at the first of its entries. Never clears out.
    void collectTriangles(std::vector<Triangle*>& out, Vector3 centre, float radius) const;

    // Appends what collectTriangles(out, centre, radius) would, in the same
    // order with the same repeats, less the triangles that are not usable,
    // those whose bounds miss reach.box(), and those that one of their sides
    // keeps out of reach: the whole motion lies farther than reach.radius
    // (the sphere's radius and any margin) in front of the triangle's plane,
    // or behind it, or outside one of its edges, or beyond one along a
    // direction halfway between its outward one and the plane's normal
    // (ReachQuad::mayReach). Read from the leaves' quads alone. Returns how
    // many collectTriangles would have appended.
    std::size_t collectReachable(std::vector<Triangle*>& out, Vector3 centre, float radius,
                                 const SphereMotion& reach) const;
    // The same for one sphere that moves a little from query to query
    // (reach.start at the centre), with what the cache keeps between them:
    // the triangles of collectReachable in the same order with the same
    // repeats, less some that lie beyond the cache's larger sphere. Answers from the cache while the query's
    // sphere lies inside the cache's; otherwise fills it about this centre, if the motion is short enough to
    // be worth it, or walks the tree as the plain query does. Returns how many collectTriangles would have
    // appended.
    std::size_t collectReachable(std::vector<Triangle*>& out, Vector3 centre, float radius,
                                 const SphereMotion& reach, ReachCache& cache) const;
    // The room that a filled cache leaves about the query that filled it,
    // and the longest motion for which a query fills one.
    static constexpr float cacheRoom = 1.0f;
    static constexpr float longestCachedMotion = 0.3f;

    // New for every build: a cache over an earlier tree is never taken for
    // one over this, even at the same address. 0 before the first build.
    std::uint64_t buildNumber() const;

    // What draws the boxes of a tree: the render library's glOctreePainter()
    // (octree/octree_node_draw.h), installed by the scene, or a test's. Without one, as in the tools and
    // the tests, drawBoxes draws nothing and needs no GL context.
    class Painter {
    public:
        virtual ~Painter() = default;
        virtual void drawBoxes(const OctreeNode& root) = 0;
    };
    // For every later drawBoxes; null for none. Not owned.
    static void installPainter(Painter* painter) { painter_ = painter; }

    // The boxes of all leaves of this subtree, through the installed painter.
    void drawBoxes() const {
        if (painter_ != nullptr) {
            painter_->drawBoxes(*this);
        }
    }

    BoundingBox box;
    // Null where the octant received no triangle. Two entries may point to
    // one node (equal octants). The node that was built owns every node below.
    OctreeNode* children[8] = {};
    // References into the scene's list, in its order; only leaves hold any.
    std::vector<Triangle*> triangles;
    int splitThreshold = 45;

    // True when a walk visits children[k]: it is a node, and the first entry
    // that points to it (two equal octants share one).
    bool walks(int k) const { return (walked_ >> k) & 1u; }

    // The inner structure of a leaf of many usable triangles; null for the
    // others and for inner nodes.
    const LeafIndex* leafIndex() const { return leafIndex_.get(); }

private:
    // Bit k set when children[k] is a node of its own and the first entry
    // that points to it: the children a walk visits, each once. Without it a
    // flat level's walk would meet every shared node twice, and the leaves
    // below it 2^depth times. Next to splitThreshold, in its padding.
    std::uint8_t walked_ = 0;
    // A leaf's usable triangles in the order of its list, four by four, as
    // the reach queries read them.
    std::vector<ReachQuad> reachQuads_;
    // The bounds of those triangles, tighter than the leaf's box: a motion
    // whose swept box misses them reaches none of the quads.
    BoundingBox reachBounds_;
    // Where in a leaf of many usable triangles they lie, for the reach
    // queries; null for the others, which are read quad by quad.
    std::unique_ptr<LeafIndex> leafIndex_;

    // What one build shares between its nodes: each triangle's bounds,
    // worked out once, and the nodes' lists as ranges of one stack of
    // indices into the scene's list.
    struct Build;
    struct NodeStore;
    struct ListRange {
        std::size_t offset;
        std::size_t count;
    };

    bool buildSubtree(Build& build, ListRange list, const BoundingBox& nodeBox, int depth);
    bool maySplit(const Build& build, int depth) const;
    void becomeLeaf(Build& build, ListRange list);
    static bool separatesNothing(const std::size_t childCounts[8], const int sameBox[8], std::size_t count);
    // Hands every leaf whose box meets the cube to takeLeaf,
    // depth first in child order. Defined below, for the query and the
    // reach query alike.
    template <typename TakeLeaf>
    void forEachLeafInCube(const BoundingBox& cube, TakeLeaf& takeLeaf) const;
    // The same below a node whose box meets the cube.
    template <typename TakeLeaf>
    void forEachLeafBelow(const BoundingBox& cube, TakeLeaf& takeLeaf) const;
    // The octant (as BoundingBox::split numbers them) of an inner node whose
    // box alone may meet the cube, which then lies strictly on one side of
    // each of the node's centre planes; -1 where the cube reaches a plane
    // or a number is not one.
    inline int octantHolding(const BoundingBox& cube) const;
    // Bit k set when the box of octant k of an inner node whose box meets
    // the cube meets it too, whether or not a child is there.
    inline unsigned octantsMeeting(const BoundingBox& cube) const;
    // Calls visit(quad, lanes) for the quads of this leaf with triangles that
    // may have a point in the box, in the leaf's order, with their lanes set
    // (octree_reach.cpp).
    template <typename Visit>
    void forEachQuadMeeting(const BoundingBox& box, Visit visit) const;
    // Fills the cache about centre with the radius from a walk of this tree;
    // false, with the cache left empty, when it does not fit.
    bool fillCache(ReachCache& cache, Vector3 centre, float radius) const;

    // The nodes below, made in blocks; only in the node that was built.
    std::unique_ptr<NodeStore> store_;

    static inline Painter* painter_ = nullptr;
};

template <typename TakeLeaf>
void OctreeNode::forEachLeafInCube(const BoundingBox& cube, TakeLeaf& takeLeaf) const {
    if (!box.meets(cube)) {
        return;
    }
    // Straight down through the nodes where one octant holds the cube: the
    // walk there would test the other children only to find that they miss it.
    const OctreeNode* node = this;
    while (node->triangles.empty()) {
        const int k = node->octantHolding(cube);
        if (k < 0) {
            break;
        }
        if (node->children[k] == nullptr) {
            return;  // an octant without triangles
        }
        if (!node->walks(k)) {
            break;
        }
        node = node->children[k];
    }
    node->forEachLeafBelow(cube, takeLeaf);
}

inline unsigned OctreeNode::octantsMeeting(const BoundingBox& cube) const {
    // A child's box spans the node's from its lower side to the centre
    // plane, or from there to its upper side, on each axis; the cube meets
    // the node's box, so on each axis it meets the lower interval unless it
    // lies wholly above the plane, and the upper unless wholly below, as
    // BoundingBox::meets has it (a number that is not one meets both).
    const float x = (box.min(0) + box.max(0)) * 0.5f;
    const float y = (box.min(1) + box.max(1)) * 0.5f;
    const float z = (box.min(2) + box.max(2)) * 0.5f;
    // Bit 0 of an octant is upper x, bit 1 lower y, bit 2 upper z.
    const unsigned alongX = (cube.min(0) > x ? 0u : 0x55u) | (cube.max(0) < x ? 0u : 0xAAu);
    const unsigned alongY = (cube.min(1) > y ? 0u : 0xCCu) | (cube.max(1) < y ? 0u : 0x33u);
    const unsigned alongZ = (cube.min(2) > z ? 0u : 0x0Fu) | (cube.max(2) < z ? 0u : 0xF0u);
    return alongX & alongY & alongZ;
}

inline int OctreeNode::octantHolding(const BoundingBox& cube) const {
    // The centre that split the box into the children's boxes, worked out as
    // the split did (BoundingBox::center). The cube must lie strictly on one
    // side of each plane: the boxes on both sides hold the plane itself.
    int k = 0;
    const float x = (box.min(0) + box.max(0)) * 0.5f;
    if (cube.min(0) > x) {
        k |= 1;
    } else if (!(cube.max(0) < x)) {
        return -1;
    }
    const float y = (box.min(1) + box.max(1)) * 0.5f;
    if (cube.max(1) < y) {
        k |= 2;
    } else if (!(cube.min(1) > y)) {
        return -1;
    }
    const float z = (box.min(2) + box.max(2)) * 0.5f;
    if (cube.min(2) > z) {
        k |= 4;
    } else if (!(cube.max(2) < z)) {
        return -1;
    }
    return k;
}

template <typename TakeLeaf>
void OctreeNode::forEachLeafBelow(const BoundingBox& cube, TakeLeaf& takeLeaf) const {
    if (!triangles.empty()) {
        takeLeaf(*this);
        return;
    }
    // The children's boxes are tested here, before the calls: most of the
    // eight miss a small cube, and a call for each would cost more than the
    // test. Only the children walked, in child order, from their bits.
    for (unsigned met = octantsMeeting(cube) & walked_; met != 0; met &= met - 1) {
        children[__builtin_ctz(met)]->forEachLeafBelow(cube, takeLeaf);
    }
}
