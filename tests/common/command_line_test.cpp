// The tools' shared parse: a number out of its bounds is refused in one
// line that says the bounds as a user reads them.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The status and the words of a parse of `args` with one bounded option.
struct Outcome {
    std::optional<int> stop;
    std::string message;
};

Outcome parse(const Bounds& bounds, std::vector<std::string> args) {
    CLI::App app{"test"};
    double value = 0.0;
    bound(app.add_option("--value", value, "a number"), bounds);
    std::string message;
    app.failure_message([&message](const CLI::App*, const CLI::Error& e) {
        message = e.what();
        return std::string();
    });
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    const std::optional<int> stop = parseCommandLine(app, static_cast<int>(argv.size()), argv.data(), 2);
    return {stop, message};
}

TEST(CommandLineTest, BoundsAreSaidInWords) {
    struct Case {
        Bounds bounds;
        const char* value;
        const char* refusal;  // null when the value is taken
    };
    const Case cases[] = {
        {Bounds::atLeast(1), "0", "--value must be at least 1"},
        {Bounds::atLeast(1), "1", nullptr},
        {Bounds::atLeast(0), "-3", "--value must be at least 0"},
        {Bounds::above(0).atMost(0.05), "0", "--value must be above 0 and at most 0.05"},
        {Bounds::above(0).atMost(0.05), "0.05", nullptr},
        {Bounds::above(0).atMost(0.05), "0.0500001", "--value must be above 0 and at most 0.05"},
        {Bounds::above(0), "inf", "--value must be a finite number above 0"},
        {Bounds::finite(), "nan", "--value must be a finite number"},
        {Bounds::finite(), "-1e30", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.bounds.words());
        const Outcome outcome = parse(c.bounds, {"--value", c.value});
        if (c.refusal == nullptr) {
            EXPECT_FALSE(outcome.stop.has_value()) << outcome.message;
        } else {
            EXPECT_EQ(outcome.stop, std::optional<int>(2));
            EXPECT_EQ(outcome.message, c.refusal);
        }
    }
}

TEST(CommandLineTest, TextThatIsNoNumberKeepsItsOwnMessage) {
    const Outcome outcome = parse(Bounds::atLeast(1), {"--value", "many"});
    EXPECT_EQ(outcome.stop, std::optional<int>(2));
    EXPECT_NE(outcome.message.find("many"), std::string::npos) << outcome.message;
}

}  // namespace
