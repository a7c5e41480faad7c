#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "level_mesh.h"

// What matters to a ball about a level's triangles as solids. Corners within
// a tolerance are welded; faces that share an edge belong to one piece. Where
// more than two faces meet at an edge (a wall flush with a floor's edge), a
// piece that uses the edge twice keeps it closed to itself and the others go
// their own way, so that each closed solid is judged on its own; only an edge
// that cannot be sorted out so joins its faces' pieces as a crowded edge.
// For each piece: its open edges (used by one of its faces), its crowded
// edges, its neighbours wound against each other (two faces that run along
// their shared edge the same way, so one of them is flipped), its signed
// volume, which is negative for a closed piece that faces inward (a ball
// outside then meets back faces and falls through), and how much of its area
// faces up and down (an open piece that mostly faces down lets balls from
// above fall through).
class SolidCheck {
public:
    static constexpr std::uint32_t none = UINT32_MAX;
    // Locations kept of each kind of edge, per piece.
    static constexpr std::size_t samplesKept = 3;
    // The default tolerance, as a part of the largest extent of the level:
    // well below the spacing of corners a model means apart, well above the
    // rounding of a float and of the numbers an exporter writes.
    static constexpr float relativeTolerance = 1e-5f;

    struct Edge {
        LevelMesh::Point from, to;  // as its first face runs along it
    };

    struct Piece {
        std::uint32_t firstFace = 0;
        std::size_t faces = 0;
        std::size_t openEdges = 0;
        std::size_t crowdedEdges = 0;
        std::size_t againstEdges = 0;
        // Six times the signed volume is the sum of the faces' a . (b x c).
        double volume = 0.0;
        // The area of the faces whose normals point up (+y) and down.
        double upArea = 0.0, downArea = 0.0;
        std::vector<Edge> open, crowded, against;

        bool closed() const { return openEdges == 0 && crowdedEdges == 0; }
        // Closed, wound consistently, and facing into itself.
        bool inward() const { return closed() && againstEdges == 0 && volume < 0.0; }
        // Open, and more of it faces down than up: a floor turned over.
        bool facingDown() const { return openEdges > 0 && downArea > upArea; }
    };

    // What orientOutward() did to one piece.
    struct Turn {
        std::size_t flipped = 0;
        // Some of the piece is open: it faces the side that most of its
        // area faces up (or stays as it was where no side does: `level`).
        bool open = false;
        bool level = false;
        // Shared edges that still run the same way after the turn: the
        // piece has no consistent winding (a Moebius strip).
        std::size_t conflicts = 0;
    };

    static float defaultTolerance(const LevelMesh& mesh);

    SolidCheck(const LevelMesh& mesh, float tolerance);

    float tolerance() const { return tolerance_; }
    // In the order of their first faces.
    const std::vector<Piece>& pieces() const { return pieces_; }
    // Faces whose corners weld into fewer than three points: in no piece.
    std::size_t weldedAway() const { return weldedAway_; }

    // Flips faces of the mesh (the one checked) so that every piece is wound
    // consistently across its edges used by two faces, a closed part outward
    // and an open part towards the side most of its area faces up (+y).
    // The check itself still describes the mesh as it was.
    std::vector<Turn> orientOutward(LevelMesh& mesh) const;

private:
    // Edge i of face f is "half edge" 3f + i, from corner i to corner i + 1.
    std::uint32_t from(std::size_t halfEdge) const { return corners_[halfEdge / 3][halfEdge % 3]; }
    std::uint32_t to(std::size_t halfEdge) const { return corners_[halfEdge / 3][(halfEdge + 1) % 3]; }
    bool forward(std::size_t halfEdge) const { return from(halfEdge) < to(halfEdge); }
    Edge edge(std::size_t halfEdge) const { return {points_[from(halfEdge)], points_[to(halfEdge)]}; }
    void findEdges(std::vector<std::uint32_t>& parent);
    // Half edges a and b as the two sides of one edge.
    void pair(std::uint32_t a, std::uint32_t b);
    // The faces of half edges a and b in one piece.
    void join(std::uint32_t a, std::uint32_t b, std::vector<std::uint32_t>& parent);
    // The half edges of one edge of more than two faces, paired where that
    // is sure; the pieces to join then in `joins`.
    void sortCrowdedEdge(std::uint32_t* begin, std::uint32_t* end, std::vector<std::uint32_t>& parent,
                         std::vector<std::pair<std::uint32_t, std::uint32_t>>& joins);
    void measurePieces(const LevelMesh& mesh);

    float tolerance_;
    std::vector<LevelMesh::Point> points_;
    std::vector<std::array<std::uint32_t, 3>> corners_;
    // Per half edge: the other half edge of its edge, where it has one, else
    // none; and how many faces of its piece use the edge (1, 2 or 3 for more).
    std::vector<std::uint32_t> twin_;
    std::vector<std::uint8_t> uses_;
    // One half edge of each edge used by more than two faces.
    std::vector<std::uint32_t> crowded_;
    std::vector<std::uint32_t> pieceOf_;
    std::vector<Piece> pieces_;
    std::size_t weldedAway_ = 0;
};
