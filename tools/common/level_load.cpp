/*
 * Both forms of loadLevel run a load and, when it fails, hand the reader that holds the problem to
 * one shared helper, so a tool reports a bare reader and a World alike.
 */
#include "level_load.h"

#include "physics/world.h"

namespace {

// Call it only right after a failed load, since message and result both come from the reader's
// state.
LevelLoad refusal(const LevelReader& reader, std::ostream& err) {
    err << reader.lastError() << "\n";
    return reader.problem().unreadable ? LevelLoad::unreadable : LevelLoad::refused;
}

}  // namespace

LevelLoad loadLevel(LevelReader& reader, const std::string& fileName, std::vector<Triangle*>& triangles,
                    std::vector<Surface>& surfaces, std::ostream& err) {
    if (reader.load(fileName, triangles, surfaces)) {
        return LevelLoad::loaded;
    }
    return refusal(reader, err);
}

LevelLoad loadLevel(World& world, const std::string& fileName, std::ostream& err) {
    if (world.load(fileName)) {
        return LevelLoad::loaded;
    }
    return refusal(world.reader(), err);
}
