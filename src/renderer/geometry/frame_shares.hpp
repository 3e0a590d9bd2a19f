// How a frame's pieces are shared out among threads: in shares of a few consecutive pieces,
// each taken by the next thread that is free, the shares' lists joined in piece order after.
// The threads are a pool's, shared by the frames of every host thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "worker_pool.hpp"

namespace renderer {

// Pieces per share of the work handed to one thread at a time: enough shares for uneven
// pieces to even out, few enough that merging stays cheap.
constexpr size_t kPiecesPerShare = 4;
// Vertices beyond which the pieces are drawn again on one thread: the pens refuse what
// 32-bit indices cannot reach by the list's length so far, which only one list in order has.
constexpr size_t kMergedVertexLimit = size_t{1} << 30;

// Threads for a frame of `shares` shares: the pool's and the calling thread, no more than
// there are shares; the calling thread alone without a pool.
inline size_t threads_for(const WorkerPool* pool, size_t shares) {
    return std::min(pool ? pool->threads() + 1 : 1, std::max<size_t>(shares, 1));
}

// Runs `job`(i) for i in [0, count) on this thread and up to `threads` - 1 of the pool's,
// each taking the next i in turn; on this thread alone without a pool. Once a job throws no
// further one starts; the first exception is rethrown when all have stopped.
template <typename Job>
void run_on_threads(WorkerPool* pool, size_t count, size_t threads, Job&& job) {
    if (!pool || threads == 0) threads = 1;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(threads);
    auto work = [&](size_t worker) {
        try {
            for (size_t i = next++; i < count && !failed; i = next++) job(i);
        } catch (...) {
            failures[worker] = std::current_exception();
            failed = true;
        }
    };
    if (threads == 1) {
        work(0);
    } else {
        pool->run(threads - 1, work);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace renderer
