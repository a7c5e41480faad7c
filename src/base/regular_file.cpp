/*
 * Opens a file and judges the open descriptor, not the name. Each failure after the open closes
 * the descriptor, and the errno text is taken before close() can change errno. The size is written
 * only on success.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Expects a mode that S_ISREG has already rejected; a regular file would end up as "a special
// file".
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a special file";
}

}  // namespace

int openRegularFile(const std::string& name, std::uint64_t& size, std::string& reason) {
    // No controlling terminal is taken from a terminal named by mistake.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        reason = std::strerror(errno);
        ::close(descriptor);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = std::string(kindOf(status.st_mode)) + ", not a regular file";
        ::close(descriptor);
        return -1;
    }
    // O_NONBLOCK was wanted for the open alone. F_SETFL replaces the status flags as a whole, so
    // the current ones are read first and only that bit is cleared.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = std::strerror(errno);
        ::close(descriptor);
        return -1;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return descriptor;
}
