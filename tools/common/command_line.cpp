/*
 * Turns what CLI11 throws for help or a wrong command line into a status to leave with.
 */
#include "command_line.h"

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, int usageStatus) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help must be caught first, since CallForHelp is itself a ParseError and would otherwise
        // return usageStatus.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return usageStatus;
    }
    return std::nullopt;
}
