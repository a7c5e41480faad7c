#include "solid_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "solid_report.h"
#include "solids/test_mesh.h"

namespace {

// Moves the corner along x in the first face that uses it, and in no other.
void moveOneUse(LevelMesh& mesh, const LevelMesh::Point& corner, float dx) {
    for (LevelMesh::Face& face : mesh.faces) {
        for (LevelMesh::Point& p : face.corners) {
            // Compares exactly, so the corner must be given with the very coordinates the mesh
            // holds; without a match the mesh stays as it was.
            if (p == corner) {
                p[0] += dx;
                return;
            }
        }
    }
}

// Works on its own copy of the mesh, so a table row can make its variant in a single expression.
LevelMesh spoiled(LevelMesh mesh, const std::function<void(LevelMesh&)>& spoil) {
    spoil(mesh);
    return mesh;
}

LevelMesh inwardBox(LevelMesh::Point low = {0, 0, 0}) {
    return spoiled(box(low), [](LevelMesh& m) {
        for (std::size_t f = 0; f < m.faces.size(); ++f) m.flip(f);
    });
}

LevelMesh joined(LevelMesh mesh, const LevelMesh& more) {
    mesh.faces.insert(mesh.faces.end(), more.faces.begin(), more.faces.end());
    return mesh;
}

// The usual course: a wall built inside out beside the floor, its bottom
// edge along the floor's edge at x = 1, so that three triangles meet there.
LevelMesh inwardWallBesideFloor() { return joined(floorSquare(true), inwardBox({1, 0, 0})); }

// A strip of quads round a loop with a half twist: no winding suits it.
LevelMesh moebiusStrip() {
    constexpr int steps = 8;
    LevelMesh mesh = {{{"strip", {1, 1, 1, 1}}}, {}};
    auto edgePoint = [](int i, float side) {
        // The half angle turns half as fast as t: after a full turn it is pi and its cosine -1, so
        // the side that began at radius 11 arrives at radius 9, where the other side began.
        const double t = 2.0 * M_PI * i / steps, half = t / 2.0;
        const double r = 10.0 + side * std::cos(half);
        return LevelMesh::Point{float(r * std::cos(t)), float(side * std::sin(half)), float(r * std::sin(t))};
    };
    for (int i = 0; i < steps; ++i) {
        // After a full turn, the side at +1 has become the side at -1.
        const float far = i + 1 == steps ? -1.0f : 1.0f;
        const LevelMesh::Point a = edgePoint(i, 1), b = edgePoint(i, -1);
        // The modulo makes the last quad end on the very points of step 0. Its rung then runs from
        // side 1 to side -1, the same way as in the first quad, where neighbours should run
        // opposite ways: this is the strip's one edge wound against. The two rim edges of each of
        // the 8 quads give its 16 open edges.
        const LevelMesh::Point c = edgePoint((i + 1) % steps, far), d = edgePoint((i + 1) % steps, -far);
        mesh.faces.push_back({{a, b, c}, 0});
        mesh.faces.push_back({{b, d, c}, 0});
    }
    return mesh;
}

struct CheckCase {
    const char* name;
    LevelMesh mesh;
    std::size_t pieces;
    // Of the first piece.
    std::size_t open, crowded, against;
    bool inward;
    std::size_t weldedAway;
    // Words the report must hold, and must not.
    std::vector<std::string> said, unsaid;
};

std::vector<CheckCase> checkCases() {
    const LevelMesh::Point top{1, 1, 1};
    auto flipFifth = [](LevelMesh& m) { m.flip(5); };
    auto dropLast = [](LevelMesh& m) { m.faces.pop_back(); };
    auto boxApart = [](LevelMesh& m) { addBox(m, {3, 0, 0}, 1); };
    auto boxOnAnEdge = [](LevelMesh& m) { addBox(m, {1, 1, 0}, 1); };
    // The tolerance is 1e-5 of the size, 1 here.
    auto nudgeLess = [&](LevelMesh& m) { moveOneUse(m, top, 4e-6f); };
    auto nudgeMore = [&](LevelMesh& m) { moveOneUse(m, top, 2e-5f); };
    auto sliver = [](LevelMesh& m) { m.faces.push_back({{{0, 0, 0}, {1, 0, 0}, {1, 4e-6f, 0}}, 0}); };
    // A fin standing on the floor's diagonal: three pieces of one face each
    // there, no two of which belong together more than the others.
    auto fin = [](LevelMesh& m) {
        const LevelMesh::Point a{0, 0, 0}, c{1, 0, 1}, e{1, 1, 1}, f{0, 1, 0};
        m.faces.push_back({{a, c, e}, 0});
        m.faces.push_back({{a, e, f}, 0});
    };
    // clang-format off
    // name, mesh, pieces, open, crowded, against, inward, welded away, said, unsaid
    return {
        {"outward box", box(), 1, 0, 0, 0, false, 0, {"(corners welded within 1.0e-05): 1 closed and outward"},
         {"open", "inward", "flipped"}},
        {"inward box", inwardBox(), 1, 0, 0, 0, true, 0, {"inward", "--orient outward"}, {"open", "flipped"}},
        {"box with one triangle flipped", spoiled(box(), flipFifth), 1, 0, 0, 3, false, 0,
         {"flipped triangles: 3 pairs of neighbours wound against each other"}, {"inward", "open"}},
        {"box without a triangle", spoiled(box(), dropLast), 1, 3, 0, 0, false, 0,
         {"open: 3 open edges, at"}, {"inward", "flipped"}},
        {"floor", floorSquare(true), 1, 4, 0, 0, false, 0, {"open: 4 open edges", "among others"},
         {"inward", "facing down"}},
        {"floor facing down", floorSquare(false), 1, 4, 0, 0, false, 0,
         {"1 open, 1 facing down", "facing down: balls from above fall through", "--orient outward turns it up"},
         {"inward"}},
        {"two boxes apart", spoiled(box(), boxApart), 2, 0, 0, 0, false, 0,
         {"2 pieces", "2 closed and outward"}, {"open"}},
        {"two boxes sharing an edge", spoiled(box(), boxOnAnEdge), 2, 0, 0, 0, false, 0,
         {"2 pieces", "2 closed and outward"}, {"more than two", "open"}},
        {"an inward wall beside the floor", inwardWallBesideFloor(), 2, 4, 0, 0, false, 0,
         {"1 closed and inward, 1 open", "piece 2 (12 triangles from floor (1, 0, 0)): closed, inward"},
         {"more than two", "facing down"}},
        {"a fin on the floor's diagonal", spoiled(floorSquare(true), fin), 1, 7, 1, 0, false, 0,
         {"1 edge of more than two triangles, at (1, 0, 1)-(0, 0, 0)"}, {"inward"}},
        {"a corner off by less than the tolerance", spoiled(box(), nudgeLess), 1, 0, 0, 0, false, 0,
         {"closed and outward"}, {"open"}},
        {"a corner off by more than the tolerance", spoiled(box(), nudgeMore), 1, 4, 0, 0, false, 0,
         {"4 open edges"}, {}},
        {"a sliver whose corners weld together", spoiled(box(), sliver), 1, 0, 0, 0, false, 1,
         {"1 triangle has corners that weld together"}, {"open"}},
        {"a twisted strip", moebiusStrip(), 1, 16, 0, 1, false, 0, {"open", "flipped"}, {"inward"}},
    };
    // clang-format on
}

TEST(SolidCheckTest, FindsPiecesEdgesAndWinding) {
    for (const CheckCase& c : checkCases()) {
        SCOPED_TRACE(c.name);
        const SolidCheck check(c.mesh, SolidCheck::defaultTolerance(c.mesh));
        ASSERT_EQ(check.pieces().size(), c.pieces);
        // Only the first piece is compared number by number; in the row with two pieces, the other
        // one shows in the report's words.
        const SolidCheck::Piece& piece = check.pieces()[0];
        EXPECT_EQ(piece.openEdges, c.open);
        EXPECT_EQ(piece.crowdedEdges, c.crowded);
        EXPECT_EQ(piece.againstEdges, c.against);
        EXPECT_EQ(piece.inward(), c.inward);
        EXPECT_EQ(check.weldedAway(), c.weldedAway);
        // The count of open edges is complete, but the list of their locations is capped; the
        // twisted strip has 16 of them.
        EXPECT_LE(piece.open.size(), SolidCheck::samplesKept);

        std::ostringstream report;
        reportSolids(report, c.mesh, check);
        for (const std::string& word : c.said) {
            EXPECT_NE(report.str().find(word), std::string::npos) << word << " not in:\n" << report.str();
        }
        for (const std::string& word : c.unsaid) {
            EXPECT_EQ(report.str().find(word), std::string::npos) << word << " in:\n" << report.str();
        }
    }
}

TEST(SolidCheckTest, VolumeIsThatOfTheBoxFarFromTheOrigin) {
    // Measured from a corner of the piece: a box of side 2 a million units
    // out keeps its volume to the rounding of its own coordinates.
    const LevelMesh mesh = box({1e6f, -1e6f, 1e6f}, 2.0f);
    const SolidCheck check(mesh, SolidCheck::defaultTolerance(mesh));
    ASSERT_EQ(check.pieces().size(), 1u);
    // Measured from the origin, products of three coordinates would be near 1e18, where doubles
    // lie 128 apart, and a volume of 8 could drown. The corners themselves are exact: floats near
    // 1e6 are 0.0625 apart.
    EXPECT_DOUBLE_EQ(check.pieces()[0].volume, 8.0);
}

TEST(SolidCheckTest, OpenEdgeLocationsAreThoseOfTheGap) {
    LevelMesh mesh = box();
    // A copy, because the face is removed from the mesh on the next line.
    const LevelMesh::Face missing = mesh.faces.back();
    mesh.faces.pop_back();
    const SolidCheck check(mesh, SolidCheck::defaultTolerance(mesh));
    for (const SolidCheck::Edge& edge : check.pieces()[0].open) {
        int corners = 0;
        for (const LevelMesh::Point& p : missing.corners) {
            // Each end of the edge that is a corner of the missing triangle adds one. An edge of
            // the gap gives 2; one that only touches the gap would give 1.
            corners += (p == edge.from) + (p == edge.to);
        }
        EXPECT_EQ(corners, 2);
    }
}

// What turning should do to a mesh of one piece. "level" marks an open piece with no side that
// faces up more than the other; "flipped" is not compared where "conflicts" is set.
struct TurnCase {
    const char* name;
    LevelMesh mesh;
    std::size_t flipped;
    bool open, level;
    bool conflicts;
    std::string said;
};

TEST(SolidCheckTest, OrientOutwardTurnsEachPieceOutOrUp) {
    // The floor stood on its edge (y and z swapped): a wall, facing along z.
    auto standUp = [](LevelMesh& m) {
        for (LevelMesh::Face& face : m.faces) {
            for (LevelMesh::Point& p : face.corners) {
                // The flat floor had one height; now it has one z instead, so its normal has no
                // part along y and neither winding faces up.
                std::swap(p[1], p[2]);
            }
        }
    };
    // The count is of faces whose winding really changes. In the inward box with face 0 put right,
    // 11 of 12 triangles agree on facing inwards, yet those 11 are flipped: the enclosed volume
    // decides, not the majority.
    const TurnCase cases[] = {
        {"inward box", inwardBox(), 12, false, false, false, "flipped 12; closed: now outward"},
        {"box with one triangle flipped", spoiled(box(), [](LevelMesh& m) { m.flip(7); }), 1, false, false,
         false, "flipped 1 triangle in 1 piece"},
        {"inward box with one triangle the right way", spoiled(inwardBox(), [](LevelMesh& m) { m.flip(0); }),
         11, false, false, false, "flipped 11"},
        {"floor facing down", floorSquare(false), 2, true, false, false,
         "open: it keeps the side that most of its area faces up"},
        {"floor facing up", floorSquare(true), 0, true, false, false, "1 open piece keeps the side"},
        {"wall", spoiled(floorSquare(true), standUp), 0, true, true, false, "no side of it faces up more"},
        {"twisted strip", moebiusStrip(), 0, true, false, true, "cannot be wound consistently"},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        LevelMesh mesh = c.mesh;
        const SolidCheck before(mesh, SolidCheck::defaultTolerance(mesh));
        const std::vector<SolidCheck::Turn> turns = before.orientOutward(mesh);
        ASSERT_EQ(turns.size(), 1u);
        // No winding suits the strip, so its row makes no claim about how many faces are flipped.
        if (!c.conflicts) {
            EXPECT_EQ(turns[0].flipped, c.flipped);
        }
        EXPECT_EQ(turns[0].open, c.open);
        EXPECT_EQ(turns[0].level, c.level);
        EXPECT_EQ(turns[0].conflicts > 0, c.conflicts);
        std::ostringstream report;
        // Takes the check made before the turn, whose pieces the turns belong to, along with the
        // mesh already turned.
        reportTurns(report, mesh, before, turns);
        EXPECT_NE(report.str().find(c.said), std::string::npos) << report.str();

        const SolidCheck after(mesh, SolidCheck::defaultTolerance(mesh));
        const SolidCheck::Piece& piece = after.pieces()[0];
        EXPECT_EQ(piece.againstEdges > 0, c.conflicts);
        if (!c.open) {
            EXPECT_GT(piece.volume, 0.0);
        } else if (!c.level && !c.conflicts) {
            // The rule goes by most of the area, but this floor is flat and consistently wound, so
            // each of its triangles must face up.
            for (const LevelMesh::Face& face : mesh.faces) {
                // The floor's normal, (b - a) x (c - a), has y = dz1 dx2 - dx1 dz2.
                const auto& p = face.corners;
                // For a = (0, 0, 0), b = (0, 0, 1), c = (1, 0, 0) this is 1 * 1 - 0 * 0 = 1,
                // facing up; with b and c swapped it is -1.
                const float up =
                    (p[1][2] - p[0][2]) * (p[2][0] - p[0][0]) - (p[1][0] - p[0][0]) * (p[2][2] - p[0][2]);
                EXPECT_GT(up, 0.0f);
            }
        }
    }
}

TEST(SolidCheckTest, OrientOutwardTurnsAnInwardWallBesideTheFloor) {
    LevelMesh mesh = inwardWallBesideFloor();
    const SolidCheck before(mesh, SolidCheck::defaultTolerance(mesh));
    const std::vector<SolidCheck::Turn> turns = before.orientOutward(mesh);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].flipped, 0u);
    EXPECT_EQ(turns[1].flipped, 12u);
    const SolidCheck after(mesh, SolidCheck::defaultTolerance(mesh));
    ASSERT_EQ(after.pieces().size(), 2u);
    EXPECT_TRUE(after.pieces()[1].closed());
    EXPECT_DOUBLE_EQ(after.pieces()[1].volume, 1.0);
}

TEST(SolidCheckTest, OrientOutwardTurnsPiecesApart) {
    // An inward box standing on a floor that faces down: each is turned by
    // its own rule, and the floor's corners that touch the box do not join them.
    LevelMesh mesh = floorSquare(false);
    // Spreads the floor sideways only, 0 going to -1 and 1 to 3, so that it reaches past the box
    // while its height stays.
    for (auto& face : mesh.faces)
        for (auto& p : face.corners) p = {p[0] * 4 - 1, p[1], p[2] * 4 - 1};
    LevelMesh inward = inwardBox();
    // Added after the floor's faces, so the floor is piece 0 and the box piece 1 in the
    // expectations below.
    for (LevelMesh::Face face : inward.faces) {
        mesh.faces.push_back(face);
    }
    const SolidCheck before(mesh, SolidCheck::defaultTolerance(mesh));
    ASSERT_EQ(before.pieces().size(), 2u);
    const std::vector<SolidCheck::Turn> turns = before.orientOutward(mesh);
    EXPECT_EQ(turns[0].flipped, 2u);
    EXPECT_TRUE(turns[0].open);
    EXPECT_EQ(turns[1].flipped, 12u);
    EXPECT_FALSE(turns[1].open);
    const SolidCheck after(mesh, SolidCheck::defaultTolerance(mesh));
    EXPECT_GT(after.pieces()[1].volume, 0.0);
}

}  // namespace

namespace {

TEST(SolidCheckTest, RandomSoupsAreCountedWhollyAndTurnedOnce) {
    // Triangles between few points share edges in every way: once, twice
    // either way, many times, and collapse. Every face lands in one piece or
    // is welded away; a second turn outward has nothing left to flip and
    // leaves exactly the conflicts as neighbours wound against each other.
    std::mt19937 random(14);
    std::uniform_int_distribution<int> pick(0, 11);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        LevelMesh mesh = {{{"soup", {1, 1, 1, 1}}}, {}};
        // Sizes run from 1 to 40 faces, each five times over the 200 rounds.
        const int faces = 1 + round % 40;
        for (int f = 0; f < faces; ++f) {
            LevelMesh::Face face{};
            for (auto& corner : face.corners) {
                const int p = pick(random);
                // Spreads the 12 picks over a grid of 3 by 2 by 2: 7 gives x = 1, y = 2 % 2 = 0, z
                // = 1. A face that picks the same point twice collapses.
                corner = {float(p % 3), float(p / 3 % 2), float(p / 6) + (p == 11 ? 1e-7f : 0.0f)};
            }
            mesh.faces.push_back(face);
        }
        // Taken once and used for both checks, so that corners weld alike before and after the
        // turn and the pieces can be compared by index.
        const float tolerance = SolidCheck::defaultTolerance(mesh);
        const SolidCheck check(mesh, tolerance);
        std::size_t inPieces = 0;
        for (const SolidCheck::Piece& piece : check.pieces()) {
            inPieces += piece.faces;
        }
        EXPECT_EQ(inPieces + check.weldedAway(), mesh.faces.size());

        const std::vector<SolidCheck::Turn> turns = check.orientOutward(mesh);
        const SolidCheck turned(mesh, tolerance);
        // The second turn works on a copy, so that mesh stays the one that "turned" describes when
        // the reports are written.
        LevelMesh again = mesh;
        const std::vector<SolidCheck::Turn> second = turned.orientOutward(again);
        ASSERT_EQ(turned.pieces().size(), turns.size());
        for (std::size_t i = 0; i < turns.size(); ++i) {
            EXPECT_EQ(turned.pieces()[i].againstEdges, turns[i].conflicts);
            // Pieces with conflicts or without an upper side are left out: for them no winding is
            // clearly the right one to settle on.
            if (turns[i].conflicts == 0 && !turns[i].level) {
                EXPECT_EQ(second[i].flipped, 0u) << "piece " << i;
            }
        }
        // The text is not compared here; the reports only have to cope with whatever pieces the
        // soup gives.
        std::ostringstream report;
        reportSolids(report, mesh, turned);
        reportTurns(report, mesh, check, turns);
    }
}

}  // namespace
