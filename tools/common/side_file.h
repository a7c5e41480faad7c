#pragma once

#include <fstream>
#include <string>

// A file written whole or not at all: its bytes go to NAME.part beside it,
// which takes the name only once they are all written, so that a failed
// write never leaves half a file where a whole one stood. The part is made
// at open, so that a name that cannot be written is refused before any long
// work; it is removed again when the file is not committed: on a failed
// write, when the object goes, when the process exits, and when SIGTERM,
// SIGINT or SIGHUP ends it. One side file at a time is open.
class SideFile {
public:
    SideFile() = default;
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile();

    // Refuses, with false and a reason, a name that exists and is not a
    // regular file ("not a regular file"), and a part that cannot be made.
    bool open(const std::string& fileName, std::string& error);
    std::ofstream& stream() { return out_; }
    // Flushes and closes the part and puts it in the file's place; false
    // with a reason, and the part removed, when either fails.
    bool commit(std::string& error);

    const std::string& partName() const { return part_; }

private:
    void discard();

    std::string name_;
    std::string part_;
    std::ofstream out_;
};
