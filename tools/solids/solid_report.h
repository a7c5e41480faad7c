#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "level_mesh.h"
#include "solid_check.h"

// The checks for balls as an author reads them: one line of totals, then a
// line for each piece that is open, inward, facing down, wound against itself or has
// crowded edges (the first `piecesListed`), with its counts and a few
// locations in the file's numbers. `mesh` is the one checked.
void reportSolids(std::ostream& out, const LevelMesh& mesh, const SolidCheck& check);

// What orientOutward() did: a line of totals, then a line for each piece it
// flipped triangles of or left open (the first `piecesListed`).
void reportTurns(std::ostream& out, const LevelMesh& mesh, const SolidCheck& check,
                 const std::vector<SolidCheck::Turn>& turns);

constexpr std::size_t piecesListed = 20;
