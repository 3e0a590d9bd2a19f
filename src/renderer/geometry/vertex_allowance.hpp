// The vertices one attempt at a frame may still add, shared by the threads that draw its
// pieces. Held each to the whole budget, every thread could assemble a piece of up to the
// budget before the frame saw that it was over; taking from one allowance, the pieces in
// flight together hold about one budget, however many threads draw them.
#pragma once

#include <atomic>
#include <cstdint>

namespace renderer {

class VertexAllowance {
public:
    explicit VertexAllowance(uint64_t budget) : budget_(budget) {}
    VertexAllowance(const VertexAllowance&) = delete;
    VertexAllowance& operator=(const VertexAllowance&) = delete;

    uint64_t budget() const { return budget_; }

    // What is left now; another thread may take it first.
    uint64_t left() const { return budget_ - taken_.load(std::memory_order_relaxed); }

    // Takes `n` when that many are left and the allowance is open, and says whether it did;
    // takes nothing otherwise. Only vertices made (or about to be made) are taken, never room
    // ahead of them, so that a frame that fits is never refused for room another thread held
    // and did not use.
    bool take(uint64_t n) {
        if (closed()) return false;
        uint64_t taken = taken_.load(std::memory_order_relaxed);
        do {
            if (n > budget_ - taken) return false;
        } while (!taken_.compare_exchange_weak(taken, taken + n, std::memory_order_relaxed));
        return true;
    }

    // Once the frame is known to be past its budget (a piece that needs more than is left, or
    // another of the budget's quantities passed), its pieces stop: no further piece starts or
    // takes anything, and those drawn in parts stop at their next part. What the piece that
    // found it over took stays taken: handed to others, it would only be drawn to be dropped.
    void close() { closed_.store(true, std::memory_order_relaxed); }
    bool closed() const { return closed_.load(std::memory_order_relaxed); }

    // A piece that could not take what it needs: true when it is the one to find the frame
    // over (the allowance was still open), which then closes it; false when the frame was
    // over already. One exchange, so that of pieces finding it over at once only one is told.
    bool found_over() { return !closed_.exchange(true, std::memory_order_relaxed); }

private:
    const uint64_t budget_;
    std::atomic<uint64_t> taken_{0};  // never more than budget_
    std::atomic<bool> closed_{false};
};

// Vertices a piece drawn in parts makes before it takes them from the allowance: often enough
// that the pieces in flight overrun the budget by little, seldom enough that the threads do not
// queue for the shared count.
inline constexpr uint64_t kAllowanceStep = 4096;

// One piece's claims on a frame's allowance as it is made in parts: what it has made is taken
// every kAllowanceStep vertices and once more at its end. Without an allowance nothing is held
// back.
class PieceClaim {
public:
    explicit PieceClaim(VertexAllowance* allowance) : allowance_(allowance) {}

    // Whether the piece, `made` vertices long so far, may go on: false once it was stopped.
    // Takes what it made since it last took, when that is a step's worth, or whatever it is
    // when `all`.
    bool keep_going(uint64_t made, bool all = false) {
        if (!allowance_ || stopped_) return !stopped_;
        const uint64_t unclaimed = made - taken_;
        if (allowance_->closed()) {
            stopped_ = true;
        } else if (unclaimed > 0 && (all || unclaimed >= kAllowanceStep)) {
            if (allowance_->take(unclaimed)) {
                taken_ += unclaimed;
            } else {
                stopped_ = true;
                allowance_->found_over();
            }
        }
        return !stopped_;
    }

    bool stopped() const { return stopped_; }

private:
    VertexAllowance* allowance_;
    uint64_t taken_ = 0;
    bool stopped_ = false;
};

}  // namespace renderer
