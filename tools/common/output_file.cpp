#include "output_file.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// The part file being written, for the signal handler: set only while no
// handler of ours can run.
const char* volatile partBeingWritten = nullptr;
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removePartAndEnd(int signal) {
    if (const char* part = partBeingWritten) {
        ::unlink(part);
    }
    // Ends as the signal would have ended the process without us.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// While it lives, the signals that end a process first remove `part`.
class PartGuard {
public:
    explicit PartGuard(const std::string& part) {
        partBeingWritten = part.c_str();
        struct sigaction action {};
        action.sa_handler = removePartAndEnd;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
            // A signal the process was started ignoring (nohup, a background
            // job) stays ignored.
            sigaction(endingSignals[i], nullptr, &before_[i]);
            if (before_[i].sa_handler != SIG_IGN) {
                sigaction(endingSignals[i], &action, nullptr);
            }
        }
    }
    PartGuard(const PartGuard&) = delete;
    PartGuard& operator=(const PartGuard&) = delete;
    ~PartGuard() {
        for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
            sigaction(endingSignals[i], &before_[i], nullptr);
        }
        partBeingWritten = nullptr;
    }

private:
    struct sigaction before_[std::size(endingSignals)];
};

}  // namespace

bool sameFile(const std::string& output, const std::string& input) {
    std::error_code code;
    return std::filesystem::equivalent(output, input, code) && !code;
}

bool writeWhole(const std::string& fileName, const std::function<void(std::ostream&)>& write,
                std::string& error) {
    const std::string part = fileName + ".part";
    const PartGuard guard(part);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (out) {
            write(out);
            out.flush();
        }
        if (!out) {
            error = "cannot write " + part;
            std::remove(part.c_str());
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(part, fileName, code);
    if (code) {
        error = "cannot put the file at " + fileName + ": " + code.message();
        std::remove(part.c_str());
        return false;
    }
    return true;
}
