#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// While it lives, says on standard error every `interval` that the work it
// names is still going ("still reading course.glb (10 s)"), so that a long
// read, or one that never ends on a broken file, shows itself.
class ProgressNote {
public:
    ProgressNote(std::string what, std::chrono::seconds interval);
    ProgressNote(const ProgressNote&) = delete;
    ProgressNote& operator=(const ProgressNote&) = delete;
    ~ProgressNote();

private:
    void run();

    std::string what_;
    std::chrono::seconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread thread_;
};
