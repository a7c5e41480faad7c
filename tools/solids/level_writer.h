#pragma once

#include <ostream>
#include <string>

#include "level_mesh.h"

// The shortest decimal text that reads back as the same float ("0.1", "12",
// "-0", "1e-07"); never "inf" or "nan" for a finite value.
std::string numberText(float value);

// Writes the mesh as a level file: one surface per material that has faces,
// in the order of the materials, each "start", its label, its colour and its
// faces' nine numbers a line; then "end" and a line break. Numbers are
// written so that the reader gets the same floats back. Every number must be
// finite (the reader refuses "inf" and "nan").
void writeLevel(std::ostream& out, const LevelMesh& mesh);
