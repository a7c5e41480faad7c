#pragma once

#include <cstdint>
#include <string>

// Opens a file for reading only when it is a regular file. The check is made
// on the open descriptor, and the open itself does not wait (a named pipe
// with no writer would hold a plain open for ever), so nothing can change
// the file between the check and the reading, and nothing blocks.
//
// The descriptor, in blocking mode and closed on exec, with the file's size
// in `size`; or -1, with why in `reason`: the system's words for a file that
// cannot be opened ("No such file or directory", "Permission denied", "Too
// many levels of symbolic links"), or what the file is instead ("a
// directory, not a regular file").
int openRegularFile(const std::string& name, std::uint64_t& size, std::string& reason);
