#include "octree/octree_node.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <new>

#include "level/triangle.h"
#include "octree/leaf_index.h"

OctreeNode::Limits OctreeNode::Limits::depthBoundOnly(int depth) {
    Limits limits;
    limits.keepInseparable = false;
    limits.smallestSplitSide = -1.0f;
    limits.shareEqualOctants = false;
    limits.maxDepth = depth;
    limits.referencesPerTriangle = 0;
    limits.spareReferences = std::numeric_limits<std::size_t>::max();
    return limits;
}

OctreeNode::OctreeNode() = default;

// The nodes of one build, made in blocks, so that a large level costs a few
// hundred allocations instead of one per node. Nodes never move.
struct OctreeNode::NodeStore {
    static constexpr std::size_t blockSize = 1024;

    OctreeNode* make() {
        if (used == blockSize) {
            blocks.reserve(blocks.size() + 1);  // so that the push cannot throw and leak
            blocks.push_back(std::unique_ptr<OctreeNode[]>(new OctreeNode[blockSize]));
            used = 0;
        }
        return &blocks.back()[used++];
    }

    std::vector<std::unique_ptr<OctreeNode[]>> blocks;
    std::size_t used = blockSize;  // in the last block
    std::uint64_t buildNumber = 0;
};

OctreeNode::~OctreeNode() = default;

std::uint64_t OctreeNode::buildNumber() const { return store_ ? store_->buildNumber : 0; }

namespace {

// The octant bit of each axis, as BoundingBox::split numbers the octants.
constexpr int axisBit[3] = {1, 2, 4};

// sameBox[k] is the first octant whose box equals octant k's (k itself for
// a box of full height, width and depth); representative[k] is the octant
// whose node octant k takes: sameBox[k] when equal octants share one, else
// k. Returns the set of octants that get a list and a node of their own.
unsigned equalOctants(const BoundingBox childBoxes[8], bool share, int sameBox[8], int representative[8]) {
    unsigned wanted = 0;
    for (int k = 0; k < 8; ++k) {
        sameBox[k] = k;
        for (int j = 0; j < k; ++j) {
            if (childBoxes[j] == childBoxes[k]) {
                sameBox[k] = j;
                break;
            }
        }
        representative[k] = share ? sameBox[k] : k;
        if (representative[k] == k) {
            wanted |= 1u << k;
        }
    }
    return wanted;
}

// Each octant's box spans, on each axis, one of two intervals: that of
// octant 0 or that of the octant across the axis's centre plane. A box meets
// an octant's box exactly when it meets its interval on all three axes, so
// six interval tests stand for the eight box tests.
class OctantSides {
public:
    explicit OctantSides(const BoundingBox childBoxes[8]) {
        for (int axis = 0; axis < 3; ++axis) {
            const BoundingBox* sides[2] = {&childBoxes[0], &childBoxes[axisBit[axis]]};
            for (int side = 0; side < 2; ++side) {
                sideMin_[axis][side] = sides[side]->min()[axis];
                sideMax_[axis][side] = sides[side]->max()[axis];
            }
            for (unsigned set = 0; set < 4; ++set) {
                unsigned octants = 0;
                for (int k = 0; k < 8; ++k) {
                    const int side = (k & axisBit[axis]) != 0 ? 1 : 0;
                    if ((set & (1u << side)) != 0) {
                        octants |= 1u << k;
                    }
                }
                octantsOnSides_[axis][set] = octants;
            }
        }
    }

    // The octants among `among` whose boxes the bounds meet.
    unsigned met(const BoundingBox& bounds, unsigned among) const {
        const Vector3 lower = bounds.min();
        const Vector3 upper = bounds.max();
        unsigned octants = among;
        for (int axis = 0; axis < 3; ++axis) {
            unsigned set = 0;
            for (int side = 0; side < 2; ++side) {
                // Closed intervals, written as BoundingBox::meets.
                if (!(upper[axis] < sideMin_[axis][side] || lower[axis] > sideMax_[axis][side])) {
                    set |= 1u << side;
                }
            }
            octants &= octantsOnSides_[axis][set];
        }
        return octants;
    }

private:
    float sideMin_[3][2];
    float sideMax_[3][2];
    // octantsOnSides_[axis][s]: the octants whose interval on the axis is
    // one of the sides in the two-bit set s.
    unsigned octantsOnSides_[3][4];
};

}  // namespace

struct OctreeNode::Build {
    const std::vector<Triangle*>& triangles;
    const Limits& limits;
    NodeStore& store;
    std::vector<BoundingBox> bounds;  // BoundingBox::around each triangle
    // The lists of the nodes on the current path, each node's children's
    // lists pushed above its own and popped once they are built.
    std::vector<std::uint32_t> lists;
    // Per entry of the node being split, the octants it goes to.
    std::vector<std::uint8_t> octants;
    std::size_t referencesLeft;
};

bool OctreeNode::build(const std::vector<Triangle*>& triangles, const BoundingBox& box) {
    return build(triangles, box, Limits());
}

bool OctreeNode::build(const std::vector<Triangle*>& triangles, const BoundingBox& box,
                       const Limits& limits) {
    // Saturating: the spare references alone may be the largest size_t.
    const std::size_t perTriangle = limits.referencesPerTriangle;
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    std::size_t referencesLeft = limits.spareReferences;
    if (perTriangle != 0) {
        const std::size_t forTriangles =
            triangles.size() > most / perTriangle ? most : triangles.size() * perTriangle;
        referencesLeft = forTriangles > most - referencesLeft ? most : referencesLeft + forTriangles;
    }
    if (triangles.size() > std::numeric_limits<std::uint32_t>::max()) {
        return false;  // beyond the indices of the lists
    }
    // A new build replaces whatever subtree this node had.
    std::fill(std::begin(children), std::end(children), nullptr);
    walked_ = 0;
    this->triangles.clear();
    reachQuads_.clear();
    leafIndex_.reset();
    store_.reset();
    try {
        store_ = std::make_unique<NodeStore>();
        static std::atomic<std::uint64_t> builds{0};
        store_->buildNumber = ++builds;
        Build build{triangles, limits, *store_, {}, {}, {}, referencesLeft};
        build.bounds.reserve(triangles.size());
        build.lists.reserve(2 * triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            build.bounds.push_back(BoundingBox::around(*triangles[i]));
            build.lists.push_back(static_cast<std::uint32_t>(i));
        }
        return buildSubtree(build, {0, triangles.size()}, box, 0);
    } catch (const std::bad_alloc&) {
        // The nodes attached so far stay in place; the caller reports failure.
        return false;
    }
}

bool OctreeNode::maySplit(const Build& build, int depth) const {
    const Limits& limits = build.limits;
    if (depth >= limits.maxDepth || build.referencesLeft == 0) {
        return false;
    }
    if (limits.smallestSplitSide < 0.0f) {
        return true;
    }
    const Vector3 size = box.max() - box.min();
    // A NaN side compares false and so never asks for a split.
    return size.x > limits.smallestSplitSide || size.y > limits.smallestSplitSide ||
           size.z > limits.smallestSplitSide;
}

// True when the triangles reach two or more different octant boxes and each
// of those receives all of them, or reach none (they lie outside the box). A
// lone octant that receives everything is still worth the split: the
// triangles sit in a box half as wide, where the next split may separate them.
bool OctreeNode::separatesNothing(const std::size_t childCounts[8], const int sameBox[8], std::size_t count) {
    int reached = 0;
    for (int k = 0; k < 8; ++k) {
        if (sameBox[k] != k || childCounts[k] == 0) {
            continue;
        }
        if (childCounts[k] < count) {
            return false;
        }
        ++reached;
    }
    return reached != 1;
}

void OctreeNode::becomeLeaf(Build& build, ListRange list) {
    // The quads first: a node whose list is still empty is no leaf to a
    // walk, so a failure in between leaves nothing half made.
    const auto entry = [&](std::size_t i) { return build.triangles[build.lists[list.offset + i]]; };
    std::size_t usable = 0;
    for (std::size_t i = 0; i < list.count; ++i) {
        usable += entry(i)->usable() ? 1 : 0;
    }
    reachQuads_.clear();
    reachQuads_.resize((usable + ReachQuad::lanes - 1) / ReachQuad::lanes);
    std::size_t placed = 0;
    for (std::size_t i = 0; i < list.count; ++i) {
        if (entry(i)->usable()) {
            reachQuads_[placed / ReachQuad::lanes].set(placed % ReachQuad::lanes, *entry(i));
            const BoundingBox bounds = BoundingBox::around(*entry(i));
            reachBounds_ = placed == 0 ? bounds : BoundingBox::enclosingBoth(reachBounds_, bounds);
            ++placed;
        }
    }
    // Many usable triangles whose bounds reach far wider than a query's
    // box: a query reads all of them, though it may meet only a few, as in
    // a fan whose slivers reach out of the leaf in all directions. Cells of
    // their own pay there; where the triangles lie close together, as in a
    // leaf of a fine floor that the smallest side kept whole, a query reads
    // most of them anyway. Cells that would hold them all in one are not kept.
    const float wide = 2.0f * std::max(build.limits.smallestSplitSide, LeafIndex::smallestSide);
    const Vector3 reach = reachBounds_.max() - reachBounds_.min();
    if (placed >= LeafIndex::smallestIndexed && (reach.x > wide || reach.y > wide || reach.z > wide)) {
        auto index = std::make_unique<LeafIndex>(reachQuads_, reachBounds_);
        if (index->cells() > 1) {
            leafIndex_ = std::move(index);
        }
    }
    triangles.reserve(triangles.size() + list.count);
    for (std::size_t i = 0; i < list.count; ++i) {
        triangles.push_back(entry(i));
    }
    build.referencesLeft -= std::min(build.referencesLeft, list.count);
}

bool OctreeNode::buildSubtree(Build& build, ListRange list, const BoundingBox& nodeBox, int depth) {
    box = nodeBox;
    const std::size_t count = list.count;
    if (count < static_cast<std::size_t>(splitThreshold) || !maySplit(build, depth)) {
        becomeLeaf(build, list);
        return true;
    }

    BoundingBox childBoxes[8];
    box.split(childBoxes);

    int sameBox[8];
    int representative[8];
    const unsigned wanted = equalOctants(childBoxes, build.limits.shareEqualOctants, sameBox, representative);
    const OctantSides sides(childBoxes);

    // Every child list is complete before any child is built: first the
    // octants of each entry and the size of each list, then the lists.
    std::size_t childCounts[8] = {};
    build.octants.resize(std::max(build.octants.size(), count));
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned octants = sides.met(build.bounds[build.lists[list.offset + i]], wanted);
        build.octants[i] = static_cast<std::uint8_t>(octants);
        for (int k = 0; k < 8; ++k) {
            childCounts[k] += (octants >> k) & 1u;
        }
    }

    if (build.limits.keepInseparable && separatesNothing(childCounts, sameBox, count)) {
        becomeLeaf(build, list);
        return true;
    }

    const std::size_t base = build.lists.size();
    std::size_t childOffsets[8];
    std::size_t total = 0;
    for (int k = 0; k < 8; ++k) {
        childOffsets[k] = base + total;
        total += childCounts[k];
    }
    build.lists.resize(base + total);
    std::size_t filled[8];
    std::copy(childOffsets, childOffsets + 8, filled);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned octants = build.octants[i];
        const std::uint32_t entry = build.lists[list.offset + i];
        for (int k = 0; k < 8; ++k) {
            if ((octants >> k) & 1u) {
                build.lists[filled[k]++] = entry;
            }
        }
    }

    for (int k = 0; k < 8; ++k) {
        const int shared = representative[k];
        if (shared != k) {
            children[k] = children[shared];
            continue;
        }
        if (childCounts[k] == 0) {
            continue;
        }
        OctreeNode* child = build.store.make();
        children[k] = child;
        walked_ |= static_cast<std::uint8_t>(1u << k);
        if (!child->buildSubtree(build, {childOffsets[k], childCounts[k]}, childBoxes[k], depth + 1)) {
            return false;
        }
    }
    // The subtrees hold their own copies now.
    build.lists.resize(base);
    return true;
}
