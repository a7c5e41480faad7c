#pragma once

#include <CLI/CLI.hpp>
#include <limits>
#include <optional>
#include <string>

// Parses the command line into `app`'s options. Empty when the tool is to go
// on; otherwise the status to leave with at once: 0 after printing the help
// that was asked for, `usageStatus` after printing CLI11's word on a wrong
// command line (the app's failure message).
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, int usageStatus);

// The numbers an option takes, said in the words a user reads: "at least 1",
// "above 0 and at most 0.05", "a finite number". Every bound also refuses an
// infinity and not-a-number.
struct Bounds {
    double least = -std::numeric_limits<double>::infinity();
    // Whether `least` itself is allowed ("at least") or not ("above").
    bool leastAllowed = true;
    double most = std::numeric_limits<double>::infinity();

    static Bounds finite() { return {}; }
    static Bounds atLeast(double least) { return {least, true}; }
    static Bounds above(double least) { return {least, false}; }
    Bounds atMost(double most) const {
        Bounds bounds = *this;
        bounds.most = most;
        return bounds;
    }

    bool allow(double value) const;
    std::string words() const;
};

// Adds the bounds to the option's checks: a value outside them stops the
// parse with "NAME must be WORDS" ("--every must be at least 1"); text that
// is not a number is left to the option's own conversion and its message.
CLI::Option* bound(CLI::Option* option, const Bounds& bounds);
