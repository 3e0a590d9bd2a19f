#include "vertex_allowance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

namespace renderer {
namespace {

// Pieces on several threads that find the frame over at the same moment: one of them alone is
// told it found it, so that one piece's left-out vertices go into the frame's forecast. Each
// once read the allowance open and then closed it, and two could both be told, making the
// forecast too high. Released together round after round, the threads meet in that window.
TEST(VertexAllowance, OnePieceAloneFindsTheFrameOverWhenSeveralFindItAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::unique_ptr<VertexAllowance>> allowances;
    for (int r = 0; r < kRounds; ++r) allowances.push_back(std::make_unique<VertexAllowance>(100));
    std::vector<std::atomic<int>> found(kRounds);
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                start.arrive_and_wait();
                if (allowances[r]->found_over()) ++found[r];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    int rounds_off = 0;
    for (int r = 0; r < kRounds; ++r) {
        rounds_off += found[r] != 1;
        EXPECT_TRUE(allowances[r]->closed());
    }
    EXPECT_EQ(rounds_off, 0);
}

// Once closed, the allowance gives nothing, and a piece that then fails to take is not the one
// that found the frame over.
TEST(VertexAllowance, ClosedGivesNothingAndIsNotFoundOverAgain) {
    VertexAllowance allowance(10);
    EXPECT_TRUE(allowance.take(4));
    EXPECT_EQ(allowance.left(), 6u);
    EXPECT_FALSE(allowance.take(7));
    EXPECT_TRUE(allowance.found_over());
    EXPECT_FALSE(allowance.found_over());
    EXPECT_FALSE(allowance.take(1));
    EXPECT_EQ(allowance.left(), 6u);
}

}  // namespace
}  // namespace renderer
