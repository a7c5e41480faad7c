/*
 * Runs a CLI11 parse and turns its outcome into an exit status, and limits numeric options to
 * given bounds. The check that bound attaches runs inside app.parse, so bounds must be added
 * before parseCommandLine is called; a refusal travels as an exception to its second handler.
 */
#include "command_line.h"

#include <charconv>
#include <cmath>

namespace {

// Stops the parse with its message as it stands: CLI11 would put the
// option's name and a colon before a validator's own message.
class OutOfBounds : public CLI::ParseError {
public:
    explicit OutOfBounds(const std::string& message)
        : CLI::ParseError("OutOfBounds", message, CLI::ExitCodes::ValidationError) {}
};

// The shortest text that reads back as the same double: "1", "0.05", "1e+06".
std::string numberWords(double value) {
    // The shortest form of a double needs at most 24 characters, so the call cannot run out of
    // room. to_chars writes no closing zero, hence the end pointer.
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, int usageStatus) {
    // CallForHelp is itself a ParseError, so its handler must come first.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return usageStatus;
    }
    return std::nullopt;
}

bool Bounds::allow(double value) const {
    // Without a set maximum, infinity > most is false, so infinity needs its own test.
    if (!std::isfinite(value) || value > most) {
        return false;
    }
    return leastAllowed ? value >= least : value > least;
}

std::string Bounds::words() const {
    const bool hasLeast = std::isfinite(least);
    const bool hasMost = std::isfinite(most);
    std::string words;
    if (hasLeast) {
        words = (leastAllowed ? "at least " : "above ") + numberWords(least);
    }
    if (hasMost) {
        words += (hasLeast ? " and at most " : "at most ") + numberWords(most);
    }
    return words.empty() ? "a finite number" : words;
}

CLI::Option* bound(CLI::Option* option, const Bounds& bounds) {
    const std::string name = option->get_name();
    // Name and bounds are captured by copy, since the check outlives this call.
    const CLI::Validator check(
        [name, bounds](std::string& text) {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(text, value)) {
                return std::string();
            }
            if (!bounds.allow(value)) {
                const std::string words = bounds.words();
                const bool saysFinite = std::isfinite(bounds.least) || std::isfinite(bounds.most);
                throw OutOfBounds(name + " must be " +
                                  (!std::isfinite(value) && saysFinite ? "a finite number " + words : words));
            }
            return std::string();
        },
        bounds.words());
    return option->check(check);
}
