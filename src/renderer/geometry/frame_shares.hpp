// How a frame's pieces are shared out among threads: in shares of a few consecutive pieces,
// each taken by the next thread that is free, the shares' lists joined in piece order after.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <system_error>
#include <vector>

#include "platform.hpp"

namespace renderer {

// Pieces per share of the work handed to one thread at a time: enough shares for uneven
// pieces to even out, few enough that merging stays cheap.
constexpr size_t kPiecesPerShare = 4;
// Vertices beyond which the pieces are drawn again on one thread: the pens refuse what
// 32-bit indices cannot reach by the list's length so far, which only one list in order has.
constexpr size_t kMergedVertexLimit = size_t{1} << 30;

// Stack of each thread that draws or joins pieces: the deepest they go is a curve's
// subdivision, a few kilobytes.
constexpr size_t kWorkerStackBytes = size_t{512} << 10;

// Runs `job`(i) for i in [0, count) on up to `threads` threads (this one included), each
// taking the next i in turn. Once a job throws no further one starts; the first exception
// is rethrown when all have stopped.
template <typename Job>
void run_on_threads(size_t count, size_t threads, Job&& job) {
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
    {
        std::vector<WorkerThread> pool;
        try {
            for (size_t t = 1; t < threads; ++t) pool.emplace_back([&work, t] { work(t); }, kWorkerStackBytes);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones running and this one share the rest.
        }
        work(0);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace renderer
