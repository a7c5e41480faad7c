// Properties of the shipped level that the course relies on: it loads with
// the program's reader, it is made of closed outward-facing solids, the
// landing area is floored, nothing stands where balls start, and a ball on
// a deck cannot roll or skim off the ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <tuple>
#include <vector>

#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"
#include "physics/physics_settings.h"
#include "physics/sweep.h"

namespace {

// The tests run in tests/level of the source tree.
const char* const shipFile = "../../assets/ship.txt";

// Level coordinates: the reader lifts the file's y by this much.
constexpr double lift = 10.0;
constexpr double mainDeck = 0.0 + lift;
// Balls start at x and z from -15 to 14 (and are put back at -15 to 15),
// 120 up, with a radius of 3.
constexpr double startHalfWidth = 15.0;
constexpr double startHeight = 120.0;
constexpr double ballRadius = 3.0;
// They land within about 37 of the middle; the deck must reach at least this far.
constexpr double landingHalfWidth = 40.0;

struct P {
    double x, y, z;
};
double dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P cross(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

P corner(const Triangle* t, int i) {
    const Vector3* v = t->vertex(i);
    return {v->x, v->y, v->z};
}

using Key = std::tuple<float, float, float>;
Key key(const Triangle* t, int i) {
    const Vector3* v = t->vertex(i);
    return {v->x, v->y, v->z};
}

class ShipLevel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reader_ = std::make_unique<LevelReader>();
        loaded_ = reader_->load(shipFile, triangles_, surfaces_);
    }
    static void TearDownTestSuite() {
        triangles_.clear();
        surfaces_.clear();
        reader_.reset();
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << shipFile << ": " << reader_->problem().message(); }

    static std::unique_ptr<LevelReader> reader_;
    static bool loaded_;
    static std::vector<Triangle*> triangles_;
    static std::vector<Surface> surfaces_;
};

std::unique_ptr<LevelReader> ShipLevel::reader_;
bool ShipLevel::loaded_ = false;
std::vector<Triangle*> ShipLevel::triangles_;
std::vector<Surface> ShipLevel::surfaces_;

TEST_F(ShipLevel, HasAWorkableSizeAndOnlySoundTriangles) {
    EXPECT_GE(triangles_.size(), 2000u);
    EXPECT_LE(triangles_.size(), 20000u);
    EXPECT_TRUE(reader_->degenerateTriangles().empty());
    for (std::size_t i = 0; i < triangles_.size(); ++i) {
        ASSERT_TRUE(triangles_[i]->usable()) << "triangle " << i;
        const Vector3 n = triangles_[i]->normal();
        ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << "triangle " << i;
    }
}

TEST_F(ShipLevel, HasSeveralMaterialsInDistinctColours) {
    std::set<std::array<float, 4>> colours;
    for (const Surface& s : surfaces_) {
        EXPECT_FALSE(s.triangles.empty());
        for (float c : s.colour) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 1.0f);
        }
        colours.insert({s.colour[0], s.colour[1], s.colour[2], s.colour[3]});
    }
    EXPECT_GE(colours.size(), 5u);
}

// Every edge is used once in each direction: the level is a set of closed,
// consistently wound solids, with no cracks and no T-junctions (a corner in
// the middle of a neighbour's edge leaves that edge unmatched).
TEST_F(ShipLevel, IsMadeOfClosedShells) {
    std::map<std::pair<Key, Key>, int> edges;
    for (const Triangle* t : triangles_) {
        for (int i = 0; i < 3; ++i) ++edges[{key(t, i), key(t, (i + 1) % 3)}];
    }
    int unmatched = 0, doubled = 0;
    for (const auto& [edge, count] : edges) {
        if (count > 1) ++doubled;
        const auto reverse = edges.find({edge.second, edge.first});
        if (reverse == edges.end() || reverse->second != count) {
            if (++unmatched <= 5) {
                ADD_FAILURE() << "edge from (" << std::get<0>(edge.first) << ", " << std::get<1>(edge.first)
                              << ", " << std::get<2>(edge.first) << ") has no partner";
            }
        }
    }
    EXPECT_EQ(unmatched, 0);
    EXPECT_EQ(doubled, 0);
}

// Each solid (triangles joined through shared edges) encloses a positive
// volume, so its faces point out, towards where a ball comes from.
TEST_F(ShipLevel, ShellsFaceOutwards) {
    const std::size_t count = triangles_.size();
    std::vector<std::size_t> parent(count);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    auto find = [&parent](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::pair<Key, Key>, std::size_t> owner;
    for (std::size_t t = 0; t < count; ++t) {
        for (int i = 0; i < 3; ++i) owner[{key(triangles_[t], i), key(triangles_[t], (i + 1) % 3)}] = t;
    }
    for (const auto& [edge, t] : owner) {
        const auto reverse = owner.find({edge.second, edge.first});
        if (reverse != owner.end()) parent[find(t)] = find(reverse->second);
    }
    std::map<std::size_t, double> volume;
    for (std::size_t t = 0; t < count; ++t) {
        const Triangle* tri = triangles_[t];
        volume[find(t)] += dot(corner(tri, 0), cross(corner(tri, 1), corner(tri, 2))) / 6.0;
    }
    EXPECT_GT(volume.size(), 50u);  // the hull and many separate obstacles
    for (const auto& [root, v] : volume) {
        EXPECT_GT(v, 0.0) << "the solid of triangle " << root << " is inside out";
    }
}

// The main deck floors the whole landing area, seams included: a point
// on the grid of whole units always lies in an upward triangle at deck height.
TEST_F(ShipLevel, FloorsTheLandingArea) {
    std::vector<const Triangle*> deck;
    for (const Triangle* t : triangles_) {
        const bool flat =
            corner(t, 0).y == mainDeck && corner(t, 1).y == mainDeck && corner(t, 2).y == mainDeck;
        if (flat && t->normal().y > 0.99f) deck.push_back(t);
    }
    ASSERT_FALSE(deck.empty());
    int bare = 0;
    for (double x = -landingHalfWidth; x <= landingHalfWidth; x += 1.0) {
        for (double z = -landingHalfWidth; z <= landingHalfWidth; z += 1.0) {
            const bool covered = std::any_of(deck.begin(), deck.end(), [x, z](const Triangle* t) {
                // Inside or on the border of the triangle, seen from above.
                double side[3];
                for (int i = 0; i < 3; ++i) {
                    const P a = corner(t, i), b = corner(t, (i + 1) % 3);
                    side[i] = (b.z - a.z) * (x - a.x) - (b.x - a.x) * (z - a.z);
                }
                return (side[0] >= 0 && side[1] >= 0 && side[2] >= 0) ||
                       (side[0] <= 0 && side[1] <= 0 && side[2] <= 0);
            });
            if (!covered && ++bare <= 5) ADD_FAILURE() << "no deck under (" << x << ", " << z << ")";
        }
    }
    EXPECT_EQ(bare, 0);
}

// Where balls start and are put back, a whole ball must fit: no triangle
// comes near that slab of air, not even its bounding box.
TEST_F(ShipLevel, LeavesTheStartColumnClear) {
    const double reach = startHalfWidth + ballRadius;
    for (std::size_t i = 0; i < triangles_.size(); ++i) {
        P lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
        for (int c = 0; c < 3; ++c) {
            const P p = corner(triangles_[i], c);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const bool overlaps = lo.x <= reach && hi.x >= -reach && lo.z <= reach && hi.z >= -reach &&
                              lo.y <= startHeight + 2.0 * ballRadius &&
                              hi.y >= startHeight - 2.0 * ballRadius;
        EXPECT_FALSE(overlaps) << "triangle " << i << " stands in the start column";
    }
}

// A ball rolling or skimming across a deck in any direction, on the main deck
// up to the height of the top rail, is stopped on board by the collision tests of the
// simulation itself: by a bulwark, its railing, a bulkhead, a ramp, stairs
// or an obstacle. It never gets through a gap between the rails.
TEST_F(ShipLevel, HoldsBallsOnBoard) {
    struct Box {
        float lo[3], hi[3];
    };
    std::vector<Box> boxes;
    for (const Triangle* t : triangles_) {
        Box b{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
        for (int c = 0; c < 3; ++c) {
            const float v[3] = {t->vertex(c)->x, t->vertex(c)->y, t->vertex(c)->z};
            for (int a = 0; a < 3; ++a) {
                b.lo[a] = std::min(b.lo[a], v[a] - static_cast<float>(ballRadius));
                b.hi[a] = std::max(b.hi[a], v[a] + static_cast<float>(ballRadius));
            }
        }
        boxes.push_back(b);
    }
    // Whether the segment from origin along direction for length meets the
    // box in x and z (the motion is horizontal).
    auto crosses = [](const Box& b, const P& origin, const P& direction, double length) {
        double enter = 0.0, leave = length;
        const double o[2] = {origin.x, origin.z}, d[2] = {direction.x, direction.z};
        const double lo[2] = {b.lo[0], b.lo[2]}, hi[2] = {b.hi[0], b.hi[2]};
        for (int a = 0; a < 2; ++a) {
            if (std::fabs(d[a]) < 1e-12) {
                if (o[a] < lo[a] || o[a] > hi[a]) return false;
                continue;
            }
            double t0 = (lo[a] - o[a]) / d[a], t1 = (hi[a] - o[a]) / d[a];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        return enter <= leave;
    };

    const PhysicsSettings physics;
    const float radius = static_cast<float>(ballRadius);
    constexpr double reach = 300.0;  // further than the ship is long
    struct Start {
        P place;  // y: the deck's height in the level file
        std::vector<double> heights;
    };
    // On the main deck up to the top rail; on the forecastle and the
    // quarterdeck rolling only, since a ball leaving them high may well pass
    // over the lower railing of the main deck.
    const std::vector<double> toTheTopRail = {3.5, 7.0, 10.5, 14.0, 17.5, 21.0}, rolling = {3.5, 7.0};
    const Start starts[] = {{{0.0, 0.0, 0.0}, toTheTopRail},     {{30.0, 0.0, 30.0}, toTheTopRail},
                            {{-30.0, 0.0, -30.0}, toTheTopRail}, {{35.0, 0.0, -60.0}, toTheTopRail},
                            {{-20.0, 12.0, -110.0}, rolling},    {{10.0, 12.0, -135.0}, rolling},
                            {{20.0, 15.0, 112.0}, rolling}};
    for (const auto& [start, heights] : starts) {
        for (double height : heights) {
            for (int k = 0; k < 72; ++k) {
                const double angle = 2.0 * M_PI * k / 72.0;
                const P origin{start.x, start.y + lift + height, start.z};
                const P direction{std::cos(angle), 0.0, std::sin(angle)};
                const Vector3 p0(static_cast<float>(origin.x), static_cast<float>(origin.y),
                                 static_cast<float>(origin.z));
                const Vector3 p1(static_cast<float>(origin.x + reach * direction.x), p0.y,
                                 static_cast<float>(origin.z + reach * direction.z));
                float best = 1.0f;
                for (std::size_t i = 0; i < triangles_.size(); ++i) {
                    const Box& b = boxes[i];
                    if (p0.y < b.lo[1] || p0.y > b.hi[1] || !crosses(b, origin, direction, reach)) continue;
                    const Triangle& t = *triangles_[i];
                    const Vector3 n = t.normal();
                    best = std::min(best, sweepFace(p0, p1, radius, t, n, physics.epsilon).time);
                    for (int e = 0; e < 3; ++e) {
                        best =
                            std::min(best, sweepPoint(p0, p1, radius, *t.vertex(e), n, physics.epsilon).time);
                        best = std::min(
                            best,
                            sweepEdge(p0, p1, radius, t.edgeEnd(e), t.edgeRows(e), n, physics.epsilon).time);
                    }
                }
                SCOPED_TRACE(::testing::Message()
                             << "from (" << start.x << ", " << start.y << ", " << start.z << ") at height "
                             << height << ", direction " << k * 5 << " degrees");
                ASSERT_LT(best, 1.0f) << "the ball leaves the ship";
                const double x = origin.x + best * reach * direction.x,
                             z = origin.z + best * reach * direction.z;
                EXPECT_LE(std::fabs(x), 56.0) << "stopped only beside the ship";
                EXPECT_GE(z, -155.0);
                EXPECT_LE(z, 135.0);
            }
        }
    }
}

}  // namespace
