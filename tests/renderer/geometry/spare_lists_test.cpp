// Lists kept between frames: they come back empty, and only the latest within the bound stay.
#include "spare_lists.hpp"

#include <gtest/gtest.h>

namespace renderer {
namespace {

// Takes every kept list, so that a test starts from none.
void drain() {
    while (capacity_bytes(take_spare_lists()) > 0) {
    }
}

StrokeGeometry lists_with_room_for(size_t indices) {
    StrokeGeometry g;
    g.indices.reserve(indices);
    return g;
}

TEST(SpareLists, ListsComeBackEmptyWithTheirMemory) {
    drain();
    StrokeGeometry g;
    g.circle_vertices.resize(1000);
    g.line_vertices.resize(900);
    g.patches.resize(300);
    g.sphere_vertices.resize(800);
    g.indices.resize(3000);
    g.index_run_starts = {0, 3, 3000};
    g.line_vertex_run_starts = {0, 900};
    const uint64_t bytes = capacity_bytes(g);
    give_back_lists(std::move(g));
    const StrokeGeometry back = take_spare_lists();
    EXPECT_EQ(capacity_bytes(back), bytes);
    EXPECT_TRUE(back.circle_vertices.empty() && back.line_vertices.empty() && back.patches.empty() &&
                back.sphere_vertices.empty() && back.indices.empty() && back.index_run_starts.empty() &&
                back.line_vertex_run_starts.empty());
    EXPECT_EQ(capacity_bytes(take_spare_lists()), 0u);  // nothing else was kept
}

TEST(SpareLists, TheLatestListsStayWithinTheBound) {
    drain();
    const size_t quarter = kSpareListBytes / 4 / sizeof(uint32_t);  // a quarter of the bound
    // Larger than the bound on its own: freed at once.
    give_back_lists(lists_with_room_for(5 * quarter));
    EXPECT_EQ(capacity_bytes(take_spare_lists()), 0u);
    // Three quarters, then a half: the older lists make room for the newer.
    give_back_lists(lists_with_room_for(3 * quarter));
    give_back_lists(lists_with_room_for(2 * quarter));
    EXPECT_EQ(capacity_bytes(take_spare_lists(true)), 2 * quarter * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(take_spare_lists()), 0u);
    // A quarter, a half and a quarter fit together; the largest is taken first when asked.
    give_back_lists(lists_with_room_for(quarter));
    give_back_lists(lists_with_room_for(2 * quarter));
    give_back_lists(lists_with_room_for(quarter));
    EXPECT_EQ(capacity_bytes(take_spare_lists(true)), 2 * quarter * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(take_spare_lists()), quarter * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(take_spare_lists()), quarter * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(take_spare_lists()), 0u);
}

TEST(SpareLists, OnlyTheLatestSetsAreKept) {
    drain();
    for (size_t k = 1; k <= kSpareListSets + 5; ++k) give_back_lists(lists_with_room_for(k));
    // The latest come back first; the five given back first were freed.
    for (size_t k = kSpareListSets + 5; k > 5; --k) EXPECT_EQ(capacity_bytes(take_spare_lists()), k * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(take_spare_lists()), 0u);
}

}  // namespace
}  // namespace renderer
