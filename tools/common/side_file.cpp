#include "side_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The part that is open, for the exit and signal handlers, which may only
// read a plain buffer.
char openPart[4096];
volatile std::sig_atomic_t partOpen = 0;

void removeOpenPart() {
    if (partOpen != 0) {
        ::unlink(openPart);
        partOpen = 0;
    }
}

extern "C" void endBySignal(int signalNumber) {
    removeOpenPart();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void installHandlers() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(removeOpenPart);
    struct sigaction action {};
    action.sa_handler = endBySignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the process was started ignoring (nohup, a background
        // job) stays ignored.
        struct sigaction before {};
        sigaction(signalNumber, nullptr, &before);
        if (before.sa_handler != SIG_IGN) {
            sigaction(signalNumber, &action, nullptr);
        }
    }
}

// Whether a name that is there is something other than a regular file (a
// folder, a named pipe, a device); a link counts as what it points to.
bool notRegular(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

SideFile::~SideFile() { discard(); }

bool SideFile::open(const std::string& fileName, std::string& error) {
    discard();
    if (notRegular(fileName)) {
        error = "not a regular file";
        return false;
    }
    const std::string part = fileName + ".part";
    // Opening a named pipe for writing would wait for a reader.
    if (notRegular(part) || part.size() >= sizeof openPart) {
        error = "cannot write " + part;
        return false;
    }
    installHandlers();
    std::memcpy(openPart, part.c_str(), part.size() + 1);
    partOpen = 1;
    out_.open(part, std::ios::binary | std::ios::trunc);
    if (!out_) {
        partOpen = 0;
        error = "cannot write " + part;
        return false;
    }
    name_ = fileName;
    part_ = part;
    return true;
}

bool SideFile::commit(std::string& error) {
    out_.flush();
    out_.close();
    if (!out_) {
        error = "cannot write " + part_;
        discard();
        return false;
    }
    std::error_code code;
    std::filesystem::rename(part_, name_, code);
    if (code) {
        error = "cannot put the file at " + name_ + ": " + code.message();
        discard();
        return false;
    }
    partOpen = 0;
    part_.clear();
    return true;
}

void SideFile::discard() {
    if (part_.empty()) {
        return;
    }
    if (out_.is_open()) {
        out_.close();
    }
    partOpen = 0;
    std::remove(part_.c_str());
    part_.clear();
}
