#include "worker_pool.hpp"

#include <string>
#include <system_error>

struct WorkerPool::Batch {
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t running = 0;
    std::condition_variable done;
};

WorkerPool::WorkerPool(std::size_t threads, std::size_t stack_bytes, const char* name) {
    threads_.reserve(threads);
    try {
        for (std::size_t t = 0; t < threads; ++t) {
            threads_.emplace_back([this, label = std::string(name)] { serve(label.c_str()); }, stack_bytes);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running serve, and callers do their own share.
    }
    // Returns with every thread named and waiting, as the system will list them.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return serving_ == threads_.size(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();
}

void WorkerPool::run(std::size_t helpers, const std::function<void(std::size_t)>& work) {
    Batch batch;
    batch.work = &work;
    if (helpers > threads_.size()) helpers = threads_.size();
    if (helpers > 0) {
        {
            std::lock_guard lock(mutex_);
            for (std::size_t w = 1; w <= helpers; ++w) queue_.push_back({&batch, w});
        }
        if (helpers == 1) {
            wake_.notify_one();
        } else {
            wake_.notify_all();
        }
    }
    work(0);
    std::unique_lock lock(mutex_);
    std::erase_if(queue_, [&](const Call& call) { return call.batch == &batch; });
    batch.done.wait(lock, [&] { return batch.running == 0; });
}

void WorkerPool::serve(const char* name) {
    name_this_thread(name);
    std::unique_lock lock(mutex_);
    ++serving_;
    wake_.notify_all();
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const Call call = queue_.front();
        queue_.pop_front();
        ++call.batch->running;
        lock.unlock();
        (*call.batch->work)(call.worker);
        lock.lock();
        // Told while the lock is held: the caller's batch lives until it has seen this.
        if (--call.batch->running == 0) call.batch->done.notify_all();
    }
}
