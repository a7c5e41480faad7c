#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"

class World;

// How a tool's reading of a level went.
enum class LevelLoad { loaded, refused, unreadable };

// Reads the level with `reader`, by the program's own rules, appending to
// the lists as LevelReader::load does. Where it does not load, says why in
// one line on `err`, in the words the program prints when it refuses a
// level (LevelReader::lastError): "FILE: cannot read the file: REASON" for a
// file that cannot be read, "FILE: line L, column C: ..." for one the
// program would refuse.
LevelLoad loadLevel(LevelReader& reader, const std::string& fileName, std::vector<Triangle*>& triangles,
                    std::vector<Surface>& surfaces, std::ostream& err = std::cerr);
// The same for a world's level (World::load).
LevelLoad loadLevel(World& world, const std::string& fileName, std::ostream& err = std::cerr);
