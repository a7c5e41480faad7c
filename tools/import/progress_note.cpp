/*
 * Runs a background thread that reports on a timer until the destructor sets the shared flag under
 * the mutex, wakes the thread and joins it.
 */
#include "progress_note.h"

#include <cstdio>
#include <utility>

ProgressNote::ProgressNote(std::string what, std::chrono::seconds interval)
    : what_(std::move(what)), interval_(interval), thread_(&ProgressNote::run, this) {}

ProgressNote::~ProgressNote() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ProgressNote::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::chrono::seconds waited = interval_;; waited += interval_) {
        // The predicate catches a finish set before the wait began and ignores spurious wake-ups;
        // false means that a full interval has passed.
        if (wake_.wait_for(lock, interval_, [this] { return finished_; })) {
            return;
        }
        std::fprintf(stderr, "still %s (%lld s)\n", what_.c_str(), static_cast<long long>(waited.count()));
    }
}
