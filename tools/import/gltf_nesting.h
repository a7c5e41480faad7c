#pragma once

#include <cstddef>
#include <string>

// Before Assimp reads a glTF: whether its JSON and its node tree are nested
// no deeper than Assimp can follow. Its JSON parser and its node import call
// themselves once a level, so a 449 KB file of 20,000 nested nodes, or a
// megabyte of "[", ends it with a stack overflow. Also refused, as no glTF
// may hold them and a reader that follows them never ends: a node that is
// its own ancestor, or the child of two nodes. `json` is the whole JSON (of
// a .gltf, or the JSON chunk of a .glb); it ends at its first NUL byte, as
// Assimp reads it. JSON that does not parse is left to Assimp to refuse.
// False with a one-line `error`.
bool gltfNestingFits(const std::string& json, std::string& error);

// The deepest a glTF's JSON may nest (objects and arrays) and its nodes may
// (the root nodes at depth 1). Models nest a few levels, armatures a few
// hundred; these keep Assimp well inside a thread's stack, also in a
// sanitizer build.
constexpr std::size_t maxJsonNesting = 1000;
constexpr std::size_t maxNodeDepth = 1000;
