/*
 * Compares two names for the same file, and writes a file through a SideFile that replaces the
 * target only on commit.
 */
#include "output_file.h"

#include <filesystem>
#include <system_error>

#include "side_file.h"

bool sameFile(const std::string& output, const std::string& input) {
    std::error_code code;
    return std::filesystem::equivalent(output, input, code) && !code;
}

bool writeWhole(const std::string& fileName, const std::function<void(std::ostream&)>& write,
                std::string& error) {
    SideFile file;
    if (!file.open(fileName, error)) {
        return false;
    }
    // If write throws, the SideFile's destructor removes the part.
    write(file.stream());
    return file.commit(error);
}
