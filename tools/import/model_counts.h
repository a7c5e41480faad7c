#pragma once

#include <string>

// Before Assimp reads a model: whether the counts its header promises could
// fit in the file. Assimp's PLY and OFF readers believe them, so a header of
// a few bytes that promises a billion records makes them read for ever or ask
// for gigabytes. Checked: PLY (by its first line "ply") and OFF (by the
// extension .off or a first word such as OFF or COFF). Other models, and
// files that cannot be opened (Assimp says why), pass.
// False with a one-line `error` for a header that promises what the file
// cannot hold, a PLY header that cannot be read, or a PLY list whose count
// the rest of the file cannot hold.
bool countsFit(const std::string& fileName, std::string& error);
