#pragma once

#include <ostream>
#include <string>

#include "level_mesh.h"

// Writes the mesh as an OBJ model and its MTL: each corner once (the same
// numbers are one vertex), one object and material per material of the mesh
// that has faces, named after its label (made unique, and without the "#"
// that would start a comment), "Kd" its red, green and blue and "d" its
// alpha. Numbers as the level writer writes them.
void writeObj(std::ostream& obj, std::ostream& mtl, const LevelMesh& mesh, const std::string& mtlFileName);
