/*
 * Shares a job's items between the caller and helper threads through one atomic counter. run
 * publishes the job under the mutex and bumps the generation; woken helpers claim runs beside the
 * caller, and the last to finish signals it. The job fields are shared, so calls to run must not
 * overlap.
 */
#include "base/thread_pool.h"

#include <algorithm>

ThreadPool::ThreadPool(unsigned threads) {
    const unsigned helpers = std::max(threads, 1u) - 1;
    workers_.reserve(helpers);
    for (unsigned worker = 1; worker <= helpers; ++worker) {
        workers_.emplace_back([this, worker] { work(worker); });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

unsigned ThreadPool::machineThreads() { return std::max(std::thread::hardware_concurrency(), 1u); }

void ThreadPool::run(Job& job, std::size_t count, std::size_t run) {
    if (count == 0) {
        return;
    }
    if (workers_.empty()) {
        job.run(0, count, 0);
        return;
    }
    {
        // Helpers read these fields unlocked in takeRuns; seeing the new generation under the
        // mutex makes the writes visible to them.
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        count_ = count;
        runSize_ = std::max<std::size_t>(run, 1);
        next_.store(0, std::memory_order_relaxed);
        busy_ = static_cast<unsigned>(workers_.size());
        ++generation_;
    }
    wake_.notify_all();
    takeRuns(0);
    std::unique_lock<std::mutex> lock(mutex_);
    // Helpers that got no items count too, so none still reads job_ when it is cleared.
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void ThreadPool::work(unsigned worker) {
    unsigned long long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this, seen] { return stopping_ || generation_ != seen; });
            if (stopping_) {
                return;
            }
            seen = generation_;
        }
        takeRuns(worker);
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            last = --busy_ == 0;
        }
        if (last) {
            done_.notify_one();
        }
    }
}

void ThreadPool::takeRuns(unsigned worker) {
    for (;;) {
        // Ten items in runs of 4 give [0, 4), [4, 8) and [8, 10); the next claim gets 12 and
        // stops.
        const std::size_t begin = next_.fetch_add(runSize_, std::memory_order_relaxed);
        if (begin >= count_) {
            return;
        }
        job_->run(begin, std::min(begin + runSize_, count_), worker);
    }
}
