// Threads started once and kept, that callers from any thread share: each call hands its
// work to the threads free at the time and does its own share too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform.hpp"

class WorkerPool {
public:
    // Starts `threads` threads named `name` with stacks of about `stack_bytes`, fewer when
    // the system starts no more, and returns once they all wait for work.
    WorkerPool(std::size_t threads, std::size_t stack_bytes, const char* name);
    // Joins every thread; no call may be running.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t threads() const { return threads_.size(); }

    // Runs `work`(0) on the calling thread and `work`(1) to `work`(helpers) on the pool's
    // threads, each as soon as one is free; returns once every call started has returned.
    // Calls no thread had started by the time the caller's own returned are dropped, so
    // that a caller never waits for threads busy with other callers' work (or for itself,
    // when it is one of them): `work` should take its items from a counter the calls share.
    // `work` must not throw.
    void run(std::size_t helpers, const std::function<void(std::size_t)>& work);

private:
    struct Batch;
    struct Call {
        Batch* batch;
        std::size_t worker;
    };
    void serve(const char* name);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Call> queue_;
    bool stopping_ = false;
    std::size_t serving_ = 0;  // threads that have started serving
    std::vector<WorkerThread> threads_;
};
