/*
 * Runs one piece of work on the calling thread and on helpers taken from a process-wide pool of
 * threads, which grows when a call asks for more and is joined when the pool is destroyed. Each
 * call makes a shared Job, queues one Task per helper index under the pool's mutex, runs index 0
 * itself, then closes the Job and waits until no worker is inside `work`. A worker checks `closed`
 * under the Job's mutex before it runs, so a task taken from the queue after its caller has
 * returned touches only the Job, which the shared_ptr keeps alive.
 */
#include "sim_workers.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

namespace {

// One call of run_on_workers, shared with the workers that pick it up: a worker that comes
// to it after the caller has closed it leaves `work` alone.
struct Job {
    const std::function<void(int)>* work = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    bool closed = false;
};

struct Task {
    std::shared_ptr<Job> job;
    int thread_index = 0;
};

class Workers {
public:
    static Workers& instance() {
        static Workers workers;
        return workers;
    }

    void post(std::shared_ptr<Job> job, int helpers) {
        std::lock_guard lock(mutex_);
        while (static_cast<int>(threads_.size()) < helpers) threads_.emplace_back([this] { loop(); });
        for (int i = 1; i <= helpers; ++i) tasks_.push_back({job, i});
        wake_.notify_all();
    }

    ~Workers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

private:
    Workers() = default;

    void loop() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // An empty queue gets past the wait only once stopping_ is set, so queued tasks
                // are still run before a worker exits.
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            run(task);
        }
    }

    static void run(const Task& task) {
        Job& job = *task.job;
        {
            std::lock_guard lock(job.mutex);
            // Checking `closed` and raising `running` under one lock means the caller's wait
            // cannot miss a worker that has started.
            if (job.closed) return;
            ++job.running;
        }
        (*job.work)(task.thread_index);
        std::lock_guard lock(job.mutex);
        if (--job.running == 0) job.finished.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace

void run_on_workers(int helpers, const std::function<void(int)>& work) {
    auto job = std::make_shared<Job>();
    job->work = &work;
    if (helpers > 0) Workers::instance().post(job, helpers);
    work(0);
    std::unique_lock lock(job->mutex);
    job->closed = true;
    // Closing before waiting makes any task still queued for this job return without calling
    // `work`, whose reference ends with this call.
    job->finished.wait(lock, [&] { return job->running == 0; });
}

}  // namespace sim
