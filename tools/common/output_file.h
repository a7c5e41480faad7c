#pragma once

#include <functional>
#include <ostream>
#include <string>

// Whether `output` is the file `input` names, by a link or by another name:
// writing it would destroy what is being read. False when either does not
// exist.
bool sameFile(const std::string& output, const std::string& input);

// Writes a file whole or not at all: `write` fills "FILE.part" beside it,
// which then takes the file's place, so a failed write never leaves half a
// file where a whole one stood. An interrupt or a termination (SIGINT,
// SIGTERM, SIGHUP; not one the process was started ignoring) while it writes
// removes the part file before the process ends of the signal as it would
// have. False, with a one-line `error`, when
// the part cannot be written or put in place; nothing is left behind then.
bool writeWhole(const std::string& fileName, const std::function<void(std::ostream&)>& write,
                std::string& error);
