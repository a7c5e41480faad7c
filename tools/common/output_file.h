#pragma once

#include <functional>
#include <ostream>
#include <string>

// Whether `output` is the file `input` names, by a link or by another name:
// writing it would destroy what is being read. False when either does not
// exist.
bool sameFile(const std::string& output, const std::string& input);

// Writes a file whole or not at all through a SideFile: `write` fills
// "FILE.part" beside it, which then takes the file's place. False, with a
// one-line `error`, when the name is no regular file or the part cannot be
// written or put in place; nothing is left behind then, nor when SIGINT,
// SIGTERM or SIGHUP ends the process while it writes.
bool writeWhole(const std::string& fileName, const std::function<void(std::ostream&)>& write,
                std::string& error);
