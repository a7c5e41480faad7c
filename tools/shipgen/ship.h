#pragma once

#include "mesh.h"

// Builds the shipped course: the deck of a pirate ship, bow towards -z. The
// main deck's top is at y = 0 (the program lifts the level by 10), the
// forecastle at y = 12 and the quarterdeck at y = 15. Every piece is a closed
// shell: the hull with its decks, ramps and bulkheads is one, each bulwark,
// rail, mast, spar, sail and obstacle another.
void buildShip(Mesh& mesh);
