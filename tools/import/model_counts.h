#pragma once

#include <string>

// Before Assimp reads a model: whether the counts and lengths it promises
// could fit in the file. Assimp's PLY, OFF, ASE and DirectX readers believe
// their counts, and its glTF reader a GLB's chunk lengths, so a file of a few
// bytes that promises a billion records makes them read for ever or ask for
// gigabytes. Checked: PLY (by its first line "ply"), OFF (by the extension
// .off or a first word such as OFF or COFF), ASE (by the extension .ase or
// .ask, or its first word), DirectX in text (by its header "xof 0302txt"),
// and a GLB's header and chunk lengths (by its first bytes "glTF"); for a
// GLB's JSON chunk and a .gltf also the nesting (gltfNestingFits). Other
// models, and files that cannot be opened (Assimp says why), pass.
// `extension` is the file name's, in lower case, without its dot.
// False with a one-line `error` for a count or a length that the file cannot
// hold (a GLB shorter than its header says "is cut short"), a glTF nested too
// deep, a PLY header that cannot be read, or a PLY list whose count the rest
// of the file cannot hold.
bool countsFit(const std::string& fileName, const std::string& extension, std::string& error);
