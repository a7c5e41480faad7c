#pragma once

#include <CLI/CLI.hpp>
#include <optional>

// Parses the command line into `app`'s options. Empty when the tool is to go
// on; otherwise the status to leave with at once: 0 after printing the help
// that was asked for, `usageStatus` after printing CLI11's word on a wrong
// command line.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, int usageStatus);
