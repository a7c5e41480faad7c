#include "solid_check.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "corner_weld.h"

namespace {

using Point = LevelMesh::Point;

// Doubles, so that differences and products of float corners lose little to rounding.
struct Vec {
    double x, y, z;
};

Vec minus(const Point& a, const Point& b) {
    return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
}

Vec cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Six times the signed volume of the tetrahedron of the face and the
// reference point: measured from a point of the piece, so that the sum does
// not lose its digits to coordinates far from the origin.
double sixVolume(const LevelMesh::Face& face, const Point& reference) {
    const Vec a = minus(face.corners[0], reference);
    const Vec b = minus(face.corners[1], reference);
    const Vec c = minus(face.corners[2], reference);
    return dot(a, cross(b, c));
}

// Twice the face's area vector: along its normal, as long as twice its area.
Vec twiceArea(const LevelMesh::Face& face) {
    return cross(minus(face.corners[1], face.corners[0]), minus(face.corners[2], face.corners[0]));
}

// Union-find lookup that points each node it passes at its grandparent, which keeps later climbs
// short.
std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Only the samples are limited; the callers count each edge separately.
void keepSample(std::vector<SolidCheck::Edge>& samples, const SolidCheck::Edge& edge) {
    if (samples.size() < SolidCheck::samplesKept) {
        samples.push_back(edge);
    }
}

}  // namespace

float SolidCheck::defaultTolerance(const LevelMesh& mesh) {
    float extent = 0.0f;
    if (!mesh.faces.empty()) {
        Point low = mesh.faces[0].corners[0], high = low;
        for (const LevelMesh::Face& face : mesh.faces) {
            for (const Point& corner : face.corners) {
                for (int axis = 0; axis < 3; ++axis) {
                    low[axis] = std::min(low[axis], corner[axis]);
                    high[axis] = std::max(high[axis], corner[axis]);
                }
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            extent = std::max(extent, high[axis] - low[axis]);
        }
    }
    // An extent that overflows to infinity gives 0, as an empty mesh does, and then only equal
    // corners weld.
    return std::isfinite(extent) ? extent * relativeTolerance : 0.0f;
}

SolidCheck::SolidCheck(const LevelMesh& mesh, float tolerance) : tolerance_(tolerance) {
    CornerWeld weld(tolerance);
    corners_.resize(mesh.faces.size());
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        for (int i = 0; i < 3; ++i) {
            corners_[f][i] = weld.pointAt(mesh.faces[f].corners[i]);
        }
    }
    points_ = weld.points();

    // Each face begins as its own root; findEdges merges the roots of faces that share an edge.
    std::vector<std::uint32_t> parent(mesh.faces.size());
    std::iota(parent.begin(), parent.end(), 0u);
    findEdges(parent);

    pieceOf_.assign(mesh.faces.size(), none);
    std::vector<std::uint32_t> pieceOfRoot(mesh.faces.size(), none);
    for (std::uint32_t f = 0; f < mesh.faces.size(); ++f) {
        // findEdges marks all three half-edges of a face or none, so the first one answers for the
        // face.
        if (uses_[3 * f] == 0) {
            // Its corners weld together: findEdges gave it no edges.
            ++weldedAway_;
            continue;
        }
        // A reference, so that numbering a new piece also records it for the other faces with this
        // root. Faces come in ascending order, which makes firstFace the lowest of its piece.
        std::uint32_t& piece = pieceOfRoot[findRoot(parent, f)];
        if (piece == none) {
            piece = static_cast<std::uint32_t>(pieces_.size());
            pieces_.emplace_back();
            pieces_.back().firstFace = f;
        }
        pieceOf_[f] = piece;
        ++pieces_[piece].faces;
    }
    measurePieces(mesh);
}

void SolidCheck::findEdges(std::vector<std::uint32_t>& parent) {
    struct Entry {
        std::uint64_t key;  // the edge's two points, the lower first
        std::uint32_t halfEdge;
        bool operator<(const Entry& other) const {
            return key != other.key ? key < other.key : halfEdge < other.halfEdge;
        }
    };
    std::vector<Entry> entries;
    entries.reserve(3 * corners_.size());
    for (std::size_t f = 0; f < corners_.size(); ++f) {
        const auto& c = corners_[f];
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) {
            continue;
        }
        for (std::uint32_t h = 3 * f; h < 3 * f + 3; ++h) {
            const std::uint64_t low = std::min(from(h), to(h)), high = std::max(from(h), to(h));
            entries.push_back({low << 32 | high, h});
        }
    }
    std::sort(entries.begin(), entries.end());

    twin_.assign(3 * corners_.size(), none);
    uses_.assign(3 * corners_.size(), 0);
    // The half edges of each edge of more than two faces, an edge after another.
    std::vector<std::uint32_t> crowded;
    std::vector<std::size_t> crowdedEnds;
    for (std::size_t start = 0, end = 0; start < entries.size(); start = end) {
        end = start + 1;
        while (end < entries.size() && entries[end].key == entries[start].key) {
            ++end;
        }
        if (end - start > 2) {
            for (std::size_t k = start; k < end; ++k) {
                crowded.push_back(entries[k].halfEdge);
            }
            crowdedEnds.push_back(crowded.size());
            continue;
        }
        uses_[entries[start].halfEdge] = static_cast<std::uint8_t>(end - start);
        if (end - start == 2) {
            pair(entries[start].halfEdge, entries[start + 1].halfEdge);
            join(entries[start].halfEdge, entries[start + 1].halfEdge, parent);
        }
    }
    // Each crowded edge is judged by the pieces as the edges of two faces
    // make them, and only then are they joined, so that neither the order of
    // the edges nor the winding of the faces changes the outcome.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> joins;
    for (std::size_t start = 0, k = 0; k < crowdedEnds.size(); start = crowdedEnds[k++]) {
        sortCrowdedEdge(crowded.data() + start, crowded.data() + crowdedEnds[k], parent, joins);
    }
    for (const auto& [a, b] : joins) {
        join(a, b, parent);
    }
}

void SolidCheck::pair(std::uint32_t a, std::uint32_t b) {
    twin_[a] = b;
    twin_[b] = a;
    uses_[a] = uses_[b] = 2;
}

void SolidCheck::join(std::uint32_t a, std::uint32_t b, std::vector<std::uint32_t>& parent) {
    const std::uint32_t rootA = findRoot(parent, a / 3), rootB = findRoot(parent, b / 3);
    parent[std::max(rootA, rootB)] = std::min(rootA, rootB);
}

void SolidCheck::sortCrowdedEdge(std::uint32_t* begin, std::uint32_t* end, std::vector<std::uint32_t>& parent,
                                 std::vector<std::pair<std::uint32_t, std::uint32_t>>& joins) {
    // A wall standing flush with a floor's edge: two faces of the wall and
    // one of the floor meet there. Faces that are already one piece through
    // their other edges, and use the edge exactly twice, close it between
    // them; of the rest, two are paired as any edge of two faces, and more
    // stay one crowded edge of one piece, as no pairing of them is sure.
    std::sort(begin, end, [&](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t rootA = findRoot(parent, a / 3), rootB = findRoot(parent, b / 3);
        return rootA != rootB ? rootA < rootB : a < b;
    });
    std::vector<std::uint32_t> rest;
    for (std::uint32_t* run = begin; run != end;) {
        const std::uint32_t root = findRoot(parent, *run / 3);
        std::uint32_t* runEnd = run + 1;
        while (runEnd != end && findRoot(parent, *runEnd / 3) == root) {
            ++runEnd;
        }
        if (runEnd - run == 2) {
            pair(run[0], run[1]);
        } else {
            rest.insert(rest.end(), run, runEnd);
        }
        run = runEnd;
    }
    if (rest.size() == 2) {
        pair(rest[0], rest[1]);
        joins.emplace_back(rest[0], rest[1]);
    } else if (rest.size() == 1) {
        uses_[rest[0]] = 1;
    } else if (!rest.empty()) {
        for (std::uint32_t h : rest) {
            uses_[h] = 3;
            joins.emplace_back(rest[0], h);
        }
        crowded_.push_back(rest[0]);
    }
}

void SolidCheck::measurePieces(const LevelMesh& mesh) {
    for (std::size_t f = 0; f < corners_.size(); ++f) {
        if (pieceOf_[f] == none) {
            continue;
        }
        Piece& piece = pieces_[pieceOf_[f]];
        piece.volume += sixVolume(mesh.faces[f], mesh.faces[piece.firstFace].corners[0]) / 6.0;
        // As orientOutward weighs a piece's sides: each face's whole area on
        // the side its normal's y points to.
        const Vec area = twiceArea(mesh.faces[f]);
        (area.y > 0.0 ? piece.upArea : piece.downArea) +=
            area.y != 0.0 ? std::sqrt(dot(area, area)) / 2 : 0.0;
        for (std::uint32_t h = 3 * f; h < 3 * f + 3; ++h) {
            if (uses_[h] == 1) {
                ++piece.openEdges;
                keepSample(piece.open, edge(h));
            } else if (uses_[h] == 2 && twin_[h] > h && forward(h) == forward(twin_[h])) {
                ++piece.againstEdges;
                keepSample(piece.against, edge(h));
            }
        }
    }
    // All faces around an edge share its piece.
    for (std::uint32_t h : crowded_) {
        Piece& piece = pieces_[pieceOf_[h / 3]];
        ++piece.crowdedEdges;
        keepSample(piece.crowded, edge(h));
    }
}

// Works island by island: makes the faces agree with their neighbours, decides which way the whole
// should face, and only then changes the mesh. Crowded edges are not crossed, so a piece may hold
// several islands, whose results add up in one Turn.
std::vector<SolidCheck::Turn> SolidCheck::orientOutward(LevelMesh& mesh) const {
    std::vector<Turn> turns(pieces_.size());
    std::vector<std::int8_t> flip(corners_.size(), -1);  // -1: not reached yet
    std::vector<std::uint32_t> island;
    for (std::uint32_t seed = 0; seed < corners_.size(); ++seed) {
        if (pieceOf_[seed] == none || flip[seed] >= 0) {
            continue;
        }
        // The faces reached from the seed across edges used by two faces,
        // each turned to run along a shared edge against its neighbour.
        Turn& turn = turns[pieceOf_[seed]];
        island.assign(1, seed);
        flip[seed] = 0;
        bool islandOpen = false;
        // The list grows while it is walked, hence the index. A face gets its flip value when it
        // is added, so it is added only once.
        for (std::size_t k = 0; k < island.size(); ++k) {
            const std::uint32_t f = island[k];
            for (std::uint32_t h = 3 * f; h < 3 * f + 3; ++h) {
                islandOpen = islandOpen || uses_[h] == 1;
                if (twin_[h] == none) {
                    continue;
                }
                const std::uint32_t g = twin_[h] / 3;
                // Opposite directions with f unturned give 1 ^ 0 ^ 0 ^ 1 = 0, so g stays; equal
                // directions give 1 ^ 0 ^ 1 ^ 1 = 1, so g turns.
                const std::int8_t wanted = (forward(h) ^ flip[f] ^ forward(twin_[h]) ^ 1) ? 1 : 0;
                if (flip[g] < 0) {
                    flip[g] = wanted;
                    island.push_back(g);
                } else if (flip[g] != wanted && h < twin_[h]) {
                    ++turn.conflicts;
                }
            }
        }

        // Which way the island faces as it is now turned.
        const Point& reference = mesh.faces[seed].corners[0];
        double volume = 0.0, upArea = 0.0, downArea = 0.0;
        for (std::uint32_t f : island) {
            // The mesh still has its old corner order here, so the sign stands in for the turn.
            const double sign = flip[f] ? -1.0 : 1.0;
            volume += sign * sixVolume(mesh.faces[f], reference);
            const Vec area = twiceArea(mesh.faces[f]);
            // A face's whole area goes to the side its normal leans to, however slightly; upright
            // faces go to neither.
            const double up = sign * area.y;
            const double size = std::sqrt(dot(area, area));
            (up > 0.0 ? upArea : downArea) += up != 0.0 ? size : 0.0;
        }
        bool turnOver = false;
        // An open island encloses no volume, so the larger area is made to face up. On a tie it
        // stays as it is and the piece is marked level.
        if (islandOpen) {
            turn.open = true;
            turnOver = downArea > upArea;
            turn.level = turn.level || downArea == upArea;
        } else {
            turnOver = volume < 0.0;
        }
        for (std::uint32_t f : island) {
            // A face turned to match the seed and then turned over with its island is back where
            // it began, and is neither changed nor counted.
            flip[f] = static_cast<std::int8_t>(flip[f] ^ (turnOver ? 1 : 0));
            if (flip[f]) {
                mesh.flip(f);
                ++turn.flipped;
            }
        }
    }
    return turns;
}
