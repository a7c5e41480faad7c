/*
 * Turns the results of a solid check, and of turning its pieces outward, into lines of text. Both
 * public functions work alike: a loop over the pieces sums up the totals line, then a lambda that
 * describes one piece by its index goes to listPieces, where an empty string means there is
 * nothing to say. The index ties the data together, so entry i of the turns has to belong to piece
 * i of the check, and the check to the mesh passed with it.
 */
#include "solid_report.h"

#include <cstdio>
#include <string>
#include <utility>

#include "level_writer.h"

namespace {

std::string pointText(const LevelMesh::Point& p) {
    return "(" + numberText(p[0]) + ", " + numberText(p[1]) + ", " + numberText(p[2]) + ")";
}

// In one form whatever its size ("8.8e-04", "8.0e-04"), where the shortest
// text would change between forms from one model to the next.
std::string toleranceText(float tolerance) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1e", static_cast<double>(tolerance));
    return text;
}

// Zero takes the plural, as in "0 pieces". Callers may pass a noun with its verb, such as
// "triangle has" and "triangles have", so that both agree with the number.
std::string count(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `edges` may be just a sample of the `total` edges found. Two edges out of five give ", at A-B
// and C-D among others"; the leading comma lets the result follow a count directly.
std::string edgesText(const std::vector<SolidCheck::Edge>& edges, std::size_t total) {
    std::string text;
    for (const SolidCheck::Edge& edge : edges) {
        text += (text.empty() ? ", at " : " and ") + pointText(edge.from) + "-" + pointText(edge.to);
    }
    return edges.size() < total ? text + " among others" : text;
}

// `index` counts from 0 and is printed from 1. The label and the point come from the piece's first
// face alone, looked up in `mesh` by the number the check stored, so another mesh would give a
// wrong place or an index out of range.
std::string pieceName(const LevelMesh& mesh, const SolidCheck& check, std::size_t index) {
    const SolidCheck::Piece& piece = check.pieces()[index];
    const LevelMesh::Face& first = mesh.faces[piece.firstFace];
    return "piece " + std::to_string(index + 1) + " (" + count(piece.faces, "triangle", "triangles") +
           " from " + mesh.materials[first.material].label + " " + pointText(first.corners[0]) + ")";
}

// Lists the pieces for which `describe` has something to say, up to piecesListed.
template <typename Describe>
void listPieces(std::ostream& out, std::size_t pieceCount, Describe describe, const std::string& what) {
    // `describe` still runs once the limit is reached, because its text is what tells whether a
    // piece counts as unlisted. With 23 pieces to tell of, 20 get a line and the last line reads
    // "and 3 more pieces with findings".
    std::size_t listed = 0, unlisted = 0;
    for (std::size_t i = 0; i < pieceCount; ++i) {
        const std::string text = describe(i);
        if (text.empty()) {
            continue;
        }
        if (listed < piecesListed) {
            out << text << "\n";
            ++listed;
        } else {
            ++unlisted;
        }
    }
    if (unlisted > 0) {
        out << "and " << count(unlisted, "more piece ", "more pieces ") << what << "\n";
    }
}

}  // namespace

void reportSolids(std::ostream& out, const LevelMesh& mesh, const SolidCheck& check) {
    // These counts overlap: a piece with both open edges and flipped triangles adds to `open` and
    // to `against`, so they can sum to more than the number of pieces.
    std::size_t outward = 0, inward = 0, open = 0, down = 0, against = 0, crowded = 0;
    for (const SolidCheck::Piece& piece : check.pieces()) {
        // Each condition adds 0 or 1. A closed piece with a volume of exactly zero counts as
        // outward.
        outward += piece.closed() && piece.againstEdges == 0 && piece.volume >= 0.0;
        inward += piece.inward();
        open += piece.openEdges > 0;
        down += piece.facingDown();
        against += piece.againstEdges > 0;
        crowded += piece.crowdedEdges > 0;
    }
    const std::pair<std::size_t, const char*> kinds[] = {{outward, "closed and outward"},
                                                         {inward, "closed and inward"},
                                                         {open, "open"},
                                                         {down, "facing down"},
                                                         {against, "with flipped triangles"},
                                                         {crowded, "with edges of more than two triangles"}};
    std::string kindsText;
    for (const auto& [n, kind] : kinds) {
        // Kinds without pieces are left out, and the first one printed brings the colon: 3 outward
        // and 1 open give ": 3 closed and outward, 1 open".
        if (n > 0) {
            kindsText += (kindsText.empty() ? ": " : ", ") + std::to_string(n) + " " + kind;
        }
    }
    out << "solids: " << count(check.pieces().size(), "piece", "pieces") << " (corners welded within "
        << toleranceText(check.tolerance()) << ")" << kindsText << "\n";
    if (check.weldedAway() > 0) {
        out << count(check.weldedAway(), "triangle has", "triangles have")
            << " corners that weld together: left out of the check\n";
    }
    listPieces(
        out, check.pieces().size(),
        [&](std::size_t i) {
            const SolidCheck::Piece& piece = check.pieces()[i];
            // Each finding appends a clause that starts with "; ", so they can combine in whatever
            // number applies.
            std::string text;
            if (piece.inward()) {
                text += "; closed, inward (volume " + numberText(float(piece.volume)) +
                        "): a ball from outside falls through; brinehollow-import --orient outward turns it";
            }
            if (piece.facingDown()) {
                text +=
                    "; facing down: balls from above fall through; brinehollow-import --orient outward "
                    "turns it up";
            }
            if (piece.openEdges > 0) {
                text += "; open: " + count(piece.openEdges, "open edge", "open edges") +
                        edgesText(piece.open, piece.openEdges);
            }
            if (piece.againstEdges > 0) {
                text += "; flipped triangles: " +
                        count(piece.againstEdges, "pair of neighbours", "pairs of neighbours") +
                        " wound against each other" + edgesText(piece.against, piece.againstEdges);
            }
            if (piece.crowdedEdges > 0) {
                text += "; " + count(piece.crowdedEdges, "edge", "edges") + " of more than two triangles" +
                        edgesText(piece.crowded, piece.crowdedEdges);
            }
            // Dropping the first character turns the leading "; " into the space after the colon.
            // The test for empty text has to come first, since substr(1) throws on an empty
            // string.
            return text.empty() ? text : pieceName(mesh, check, i) + ":" + text.substr(1);
        },
        "with findings");
}

void reportTurns(std::ostream& out, const LevelMesh& mesh, const SolidCheck& check,
                 const std::vector<SolidCheck::Turn>& turns) {
    std::size_t flipped = 0, turnedPieces = 0, open = 0;
    for (const SolidCheck::Turn& turn : turns) {
        flipped += turn.flipped;
        // Counts pieces with at least one flip, while `flipped` sums triangles: turns of 0, 4 and
        // 2 read "flipped 6 triangles in 2 pieces".
        turnedPieces += turn.flipped > 0;
        open += turn.open;
    }
    out << "orient outward: flipped " << count(flipped, "triangle", "triangles") << " in "
        << count(turnedPieces, "piece", "pieces");
    if (open > 0) {
        out << "; " << count(open, "open piece keeps", "open pieces keep")
            << " the side that most of its area faces up";
    }
    out << "\n";
    listPieces(
        out, turns.size(),
        [&](std::size_t i) {
            const SolidCheck::Turn& turn = turns[i];
            // Only a closed piece with no flips and no conflicts goes unmentioned; an open one is
            // listed even as "flipped 0".
            if (turn.flipped == 0 && !turn.open && turn.conflicts == 0) {
                return std::string();
            }
            std::string text = pieceName(mesh, check, i) + ": flipped " + std::to_string(turn.flipped);
            if (turn.open) {
                text += turn.level ? "; open, and no side of it faces up more than the other: its first "
                                     "triangles kept their side"
                                   : "; open: it keeps the side that most of its area faces up";
            } else {
                text += "; closed: now outward";
            }
            if (turn.conflicts > 0) {
                text += "; " + count(turn.conflicts, "edge", "edges") +
                        " cannot be wound consistently (the piece turns into itself)";
            }
            return text;
        },
        "turned");
}
