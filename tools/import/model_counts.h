#pragma once

#include <string>

// Before Assimp reads a model: whether the counts it promises could fit in
// the file. Assimp's PLY, OFF, ASE and DirectX readers believe them, so a
// file of a few bytes that promises a billion records makes them read for
// ever or ask for gigabytes. Checked: PLY (by its first line "ply"), OFF (by
// the extension .off or a first word such as OFF or COFF), ASE (by the
// extension .ase or .ask, or its first word) and DirectX in text (by its
// header "xof 0302txt"). Other models, and files that cannot be opened
// (Assimp says why), pass. `extension` is the file name's, in lower case,
// without its dot.
// False with a one-line `error` for a count that the file cannot hold, a PLY
// header that cannot be read, or a PLY list whose count the rest of the file
// cannot hold.
bool countsFit(const std::string& fileName, const std::string& extension, std::string& error);
