// Prints the octree's figures for a level: depth, nodes, leaves, references,
// the largest leaf, and the candidates that a ball resting on the floor gets
// back from the query, with the time the build takes.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "level/level_reader.h"
#include "level/triangle.h"
#include "octree/octree_node.h"
#include "octree/octree_stats.h"
#include "physics/world.h"

namespace {

// Places each ball's centre above its face and, with restingReach added, sets the reach of the
// query: 3 + 0.0136, about 3.0136. The margin keeps the face that the ball rests on from being
// missed through rounding, as it lies exactly one radius away.
constexpr float ballRadius = 3.0f;
// A ball at rest moves this far in a frame of 1/60 s under gravity of 98, so
// the simulation asks for this much more than the radius.
constexpr float restingReach = 0.5f * 98.0f / (60.0f * 60.0f);
// Also the divisor of the query averages, so exactly this many centres have to be made and
// queried.
constexpr int floorSamples = 20000;
// Upward faces a ball can rest on: the normal within about 45 degrees of up.
constexpr float floorCosine = 0.7f;

// Owns the corners and triangles of a generated level and hands out plain pointers to the
// triangles, which are valid only while the Level lives. `owned_` is declared after `corners_`, so
// the triangles are destroyed before the corners they were built from.
class Level {
public:
    void add(Vector3 a, Vector3 b, Vector3 c) {
        // A deque leaves its elements where they are when it grows at the end. In a vector, growth
        // would move the corners and invalidate the pointers already given to earlier triangles.
        Vector3* first = &corners_.emplace_back(a);
        Vector3* second = &corners_.emplace_back(b);
        Vector3* third = &corners_.emplace_back(c);
        owned_.push_back(std::make_unique<Triangle>(first, second, third, true));
        triangles.push_back(owned_.back().get());
    }

    std::vector<Triangle*> triangles;

private:
    std::deque<Vector3> corners_;
    std::vector<std::unique_ptr<Triangle>> owned_;
};

// Lays the grid in the plane y = 0 from the origin towards positive x and z: 3 cells of side 2
// make 18 triangles over 0 to 6. Neighbouring cells compute their common border from the same
// product, so their corners match exactly although each triangle stores its own copies.
void makeFloor(Level& level, int cells, float cellSize) {
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const float x0 = i * cellSize, x1 = (i + 1) * cellSize;
            const float z0 = j * cellSize, z1 = (j + 1) * cellSize;
            level.add({x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1});
            level.add({x0, 0, z0}, {x1, 0, z1}, {x0, 0, z1});
        }
    }
}

// All the triangles meet at the origin, so splitting space cannot part them there, however deep it
// goes. A count of 4 gives quarter turns, the first from (50, 0, 0) to about (0, 0, 50); counts of
// 1 and 2 leave triangles with next to no area.
void makeFlatFan(Level& level, int count) {
    const float radius = 50.0f;
    const float step = 6.2831853f / count;
    for (int i = 0; i < count; ++i) {
        level.add({0, 0, 0}, {radius * std::cos(i * step), 0, radius * std::sin(i * step)},
                  {radius * std::cos((i + 1) * step), 0, radius * std::sin((i + 1) * step)});
    }
}

// Slivers one unit wide from a shared vertex that lies off the centre planes.
void makeThinFan(Level& level, int count) {
    // The fixed seed gives repeated runs of one build the same slivers, so their figures can be
    // compared.
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> reach(30.0f, 100.0f);
    const Vector3 apex(13.7f, -7.3f, 21.1f);
    for (int i = 0; i < count; ++i) {
        // Three independent normal values, once normalized, favour no direction, which three
        // uniform ones would.
        Vector3 direction(normal(random), normal(random), normal(random));
        direction.normalize();
        // The cross product shrinks towards zero as the direction nears the axis, so steep
        // directions use unitX instead. At the limit of 0.9 the product with unitY still has a
        // length of about 0.44, enough to normalize well.
        Vector3 side = direction.cross(std::fabs(direction.y) < 0.9f ? unitY : unitX);
        side.normalize();
        const Vector3 tip = apex + direction * reach(random);
        level.add(apex, tip, tip + side);
    }
}

struct Resting {
    double candidates = -1;  // on average, repeats included; -1: no floor
    double nanosecondsPerQuery = 0;
    double bruteForceNanoseconds = 0;  // testing every triangle's box instead
    double bruteForceTriangles = 0;    // whose boxes meet the ball's cube, once each
};

// Balls resting on points drawn uniformly over the floor's area.
Resting restingCandidates(const OctreeNode& root, const std::vector<Triangle*>& triangles) {
    // Works in three steps: gather the floor faces with their running area, make all the centres,
    // then time the queries alone. A fixed seed lets two trees over the same triangles be asked
    // about the same balls.
    std::vector<const Triangle*> floor;
    std::vector<double> cumulativeArea;
    double area = 0;
    for (const Triangle* triangle : triangles) {
        const Vector3 a = *triangle->vertex(0);
        Vector3 n = (*triangle->vertex(1) - a).cross(*triangle->vertex(2) - a);
        const float twiceArea = n.length();
        // The cross product is twice the area long, so this compares the normal's slope without
        // dividing: 45 degrees (0.707) passes, 46 (0.695) does not. The absolute value accepts
        // either winding, and the negated test also drops faces whose area is not a number.
        if (!(twiceArea > 0.0f) || std::fabs(n.y) < floorCosine * twiceArea) {
            continue;
        }
        area += 0.5 * twiceArea;
        floor.push_back(triangle);
        cumulativeArea.push_back(area);
    }
    if (floor.empty()) {
        return {};
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Vector3> centres;
    for (int i = 0; i < floorSamples; ++i) {
        // Picks the first face whose running total reaches the draw, so the chance of a face
        // follows its area. Areas 2 and 6 give totals 2 and 8; a draw of 0.5 * 8 = 4 lands on the
        // second face.
        const size_t pick =
            std::lower_bound(cumulativeArea.begin(), cumulativeArea.end(), unit(random) * area) -
            cumulativeArea.begin();
        const Triangle& triangle = *floor[std::min(pick, floor.size() - 1)];
        const Vector3 a = *triangle.vertex(0), b = *triangle.vertex(1), c = *triangle.vertex(2);
        float u = static_cast<float>(unit(random)), v = static_cast<float>(unit(random));
        // Such a point lies in the other half of the parallelogram. Mirroring it, 0.8 and 0.6 to
        // 0.2 and 0.4, brings it into the triangle and keeps the spread even.
        if (u + v > 1.0f) {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        Vector3 up = (b - a).cross(c - a);
        up.normalize();
        // The winding may point the normal down, as makeFloor's does: a cell of side 2 gives (0,
        // -4, 0). Without the turn the ball would hang below its face.
        if (up.y < 0.0f) {
            up = -up;
        }
        // Only the chosen face is considered, so near a wall or in a corner the ball may overlap
        // other triangles.
        centres.push_back(a + (b - a) * u + (c - a) * v + up * ballRadius);
    }
    std::vector<Triangle*> found;
    double total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Vector3& centre : centres) {
        // Reusing one vector keeps its memory between balls, so the timing is not mostly that of
        // allocations.
        found.clear();
        root.collectTriangles(found, centre, ballRadius + restingReach);
        total += static_cast<double>(found.size());
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;

    // As many of the same balls as take about as long, tested against every
    // triangle's bounding box instead, for comparison.
    const std::size_t bruteForceBalls =
        std::max<std::size_t>(100, std::min<std::size_t>(centres.size(), 200000000 / (triangles.size() + 1)));
    std::size_t bruteForceHits = 0;
    const auto bruteStart = std::chrono::steady_clock::now();
    // The limit aims at about 200 million box tests: up to 9999 triangles all 20000 balls are
    // used, a million triangles leave 199, and beyond about two million the minimum of 100 makes
    // the run longer.
    for (std::size_t i = 0; i < bruteForceBalls && i < centres.size(); ++i) {
        const float r = ballRadius + restingReach;
        const BoundingBox cube = BoundingBox::aboutSphere(centres[i], r);
        for (const Triangle* triangle : triangles) {
            // The triangle's box is worked out anew for each ball, and that is part of the time
            // measured. Adding up the hits for printing also keeps the compiler from dropping the
            // loop.
            bruteForceHits += cube.meets(BoundingBox::around(*triangle)) ? 1 : 0;
        }
    }
    const std::chrono::duration<double, std::nano> bruteTook = std::chrono::steady_clock::now() - bruteStart;
    const double bruteBalls = static_cast<double>(std::min(bruteForceBalls, centres.size()));

    Resting resting;
    resting.candidates = total / floorSamples;
    resting.nanosecondsPerQuery = took.count() / floorSamples;
    resting.bruteForceNanoseconds = bruteTook.count() / bruteBalls;
    resting.bruteForceTriangles = static_cast<double>(bruteForceHits) / bruteBalls;
    return resting;
}

// The root exists from the start, so report() can read it even when the build did not succeed. The
// unique_ptr makes a Built movable but not copyable.
struct Built {
    std::unique_ptr<OctreeNode> root = std::make_unique<OctreeNode>();
    bool ok = false;
    double milliseconds = 0;
};

Built build(const std::vector<Triangle*>& triangles, const OctreeNode::Limits& limits) {
    Built built;
    // Computed before the clock starts, so the time covers the tree's own build only.
    const BoundingBox box = BoundingBox::enclosing(triangles);
    const auto start = std::chrono::steady_clock::now();
    built.ok = built.root->build(triangles, box, limits);
    built.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return built;
}

void report(const char* label, const Built& built, const std::vector<Triangle*>& triangles) {
    const OctreeStats stats = OctreeStats::of(*built.root);
    std::printf("%s: build %s in %.1f ms\n", label, built.ok ? "succeeded" : "FAILED", built.milliseconds);
    std::printf("  depth %d, nodes %zu, leaves %zu, references %zu, largest leaf %zu\n", stats.depth,
                stats.nodes, stats.leaves, stats.references, stats.largestLeaf);
    if (stats.indexedLeaves != 0) {
        std::printf("  leaves with cells of their own %zu, cells %zu, places in them %zu\n",
                    stats.indexedLeaves, stats.indexCells, stats.indexPositions);
    }
    // Sampling can take a while on a large level; flushing first shows the tree's figures in the
    // meantime, even through a pipe.
    std::fflush(stdout);
    const Resting resting = restingCandidates(*built.root, triangles);
    // The default of -1 marks a level without floor faces, for which there are no times to divide.
    if (resting.candidates >= 0) {
        std::printf("  candidates for a ball resting on the floor: %.1f on average, %.0f ns a query\n",
                    resting.candidates, resting.nanosecondsPerQuery);
        std::printf("  testing every triangle instead: %.1f triangles, %.0f ns a query, %.1f times as long\n",
                    resting.bruteForceTriangles, resting.bruteForceNanoseconds,
                    resting.bruteForceNanoseconds / resting.nanosecondsPerQuery);
    } else {
        std::printf("  no floor to rest on\n");
    }
    std::fflush(stdout);
}

// Walks both trees in step and stops at the first difference. Only boxes, triangle lists and
// children are compared, not the cells that leaves may have of their own.
bool sameTree(const OctreeNode& a, const OctreeNode& b) {
    if (!(a.box == b.box) || a.triangles != b.triangles) {
        return false;
    }
    for (int k = 0; k < 8; ++k) {
        // Has to come before the recursion: once both are known to be null or present together, a
        // child in `a` means that `b`'s can be dereferenced too.
        if ((a.children[k] == nullptr) != (b.children[k] == nullptr)) {
            return false;
        }
        if (a.children[k] != nullptr && !sameTree(*a.children[k], *b.children[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Figures of the octree over a level"};
    std::string levelFile;
    // Zero stands for an option not given, which is unambiguous because the ranges below start at
    // 1.
    int floorCells = 0, flatFan = 0, thinFan = 0, plainDepth = 0;
    float cellSize = 2.0f;
    app.add_option("level", levelFile, "level file to read");
    app.add_option("--floor", floorCells, "a flat floor of N by N cells, two triangles each")
        ->check(CLI::Range(1, 5000));
    app.add_option("--cell-size", cellSize, "side of a floor cell")->check(CLI::PositiveNumber);
    app.add_option("--flat-fan", flatFan, "N triangles in a plane round one vertex")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--thin-fan", thinFan, "N slivers round a vertex off the centre planes")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--plain", plainDepth,
                   "also build with only this depth bound and say whether the trees are the same")
        ->check(CLI::Range(1, 64));
    CLI11_PARSE(app, argc, argv);

    // Each source given adds 1, so none gives 0 and a level file with --floor gives 2; both are
    // refused. The last branch below relies on this to take --thin-fan without testing it.
    const int sources = !levelFile.empty() + (floorCells > 0) + (flatFan > 0) + (thinFan > 0);
    if (sources != 1) {
        std::fprintf(stderr, "give exactly one of: a level file, --floor, --flat-fan, --thin-fan\n");
        return 2;
    }

    // Both are declared ahead of the trees and so outlive them, along with the triangles they
    // hold.
    Level synthetic;
    World fromFile;
    // Points at the vector itself, not at its contents, so it stays right while the generators
    // below fill it.
    const std::vector<Triangle*>* triangles = &synthetic.triangles;
    if (!levelFile.empty()) {
        if (!fromFile.load(levelFile)) {
            // In the words the program prints when it refuses a level.
            std::fprintf(stderr, "%s\n", fromFile.reader().lastError().c_str());
            return 1;
        }
        triangles = &fromFile.triangles();
    } else if (floorCells > 0) {
        makeFloor(synthetic, floorCells, cellSize);
    } else if (flatFan > 0) {
        makeFlatFan(synthetic, flatFan);
    } else {
        makeThinFan(synthetic, thinFan);
    }
    std::printf("%zu triangles\n", triangles->size());

    const Built guarded = build(*triangles, OctreeNode::Limits());
    report("guarded", guarded, *triangles);
    if (plainDepth > 0) {
        const Built plain = build(*triangles, OctreeNode::Limits::depthBoundOnly(plainDepth));
        report("depth bound only", plain, *triangles);
        std::printf("trees are %s\n", sameTree(*guarded.root, *plain.root) ? "the same" : "DIFFERENT");
    }
    // The status follows the guarded build alone; a failed plain build or differing trees show
    // only in the text.
    return guarded.ok ? 0 : 1;
}
