#include "level_load.h"

LevelLoad loadLevel(LevelReader& reader, const std::string& fileName, std::vector<Triangle*>& triangles,
                    std::vector<Surface>& surfaces, std::ostream& err) {
    if (reader.load(fileName, triangles, surfaces)) {
        return LevelLoad::loaded;
    }
    const LevelReader::Problem& problem = reader.problem();
    if (problem.unreadable) {
        err << fileName << ": cannot read the file: " << problem.reason << "\n";
        return LevelLoad::unreadable;
    }
    err << fileName << ": " << problem.message() << "\n";
    return LevelLoad::refused;
}
