#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads, made once, that share out the items of one job at a
// time: the caller's thread works beside them and run returns when every
// item is done. Items are handed out in runs of a few, first come first
// served, so which thread does an item varies from job to job; a job whose
// items write only their own places gives the same results whatever the
// order. Running a job allocates nothing.
class ThreadPool {
public:
    // What a job does with one run of items, [begin, end), on the thread of
    // this worker number (0 is the caller's, then 1 to threads() - 1).
    class Job {
    public:
        virtual void run(std::size_t begin, std::size_t end, unsigned worker) = 0;

    protected:
        ~Job() = default;
    };

    // threads in all, the caller's included; at least 1.
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Runs the job over items [0, count) in runs of at most `run` items.
    void run(Job& job, std::size_t count, std::size_t run);

    // The machine's cores as the system reports them; 1 when it does not say.
    static unsigned machineThreads();

private:
    void work(unsigned worker);
    // Takes runs of the current job until none is left.
    void takeRuns(unsigned worker);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // Bumped for every job, so that a worker knows a new one from the last.
    unsigned long long generation_ = 0;
    bool stopping_ = false;
    // Workers still inside the current job.
    unsigned busy_ = 0;
    Job* job_ = nullptr;
    std::size_t count_ = 0;
    std::size_t runSize_ = 1;
    std::atomic<std::size_t> next_{0};
};
