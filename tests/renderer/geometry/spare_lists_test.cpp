// Lists kept between frames: they come back empty, and only the latest within the bound stay.
#include "spare_lists.hpp"

#include <gtest/gtest.h>

namespace renderer {
namespace {

StrokeGeometry lists_with_room_for(size_t indices) {
    StrokeGeometry g;
    g.indices.reserve(indices);
    return g;
}

TEST(SpareLists, ListsComeBackEmptyWithTheirMemory) {
    SpareLists spare;
    StrokeGeometry g;
    g.circle_vertices.resize(1000);
    g.line_vertices.resize(900);
    g.patches.resize(300);
    g.sphere_vertices.resize(800);
    g.indices.resize(3000);
    g.index_run_starts = {0, 3, 3000};
    g.line_vertex_run_starts = {0, 900};
    const uint64_t bytes = capacity_bytes(g);
    spare.give_back(std::move(g));
    const StrokeGeometry back = spare.take();
    EXPECT_EQ(capacity_bytes(back), bytes);
    EXPECT_TRUE(back.circle_vertices.empty() && back.line_vertices.empty() && back.patches.empty() &&
                back.sphere_vertices.empty() && back.indices.empty() && back.index_run_starts.empty() &&
                back.line_vertex_run_starts.empty());
    EXPECT_EQ(capacity_bytes(spare.take()), 0u);  // nothing else was kept
}

TEST(SpareLists, TheLatestListsStayWithinTheBound) {
    SpareLists spare;
    const size_t quarter = kSpareListBytes / 4 / sizeof(uint32_t);  // a quarter of the bound
    // Larger than the bound on its own: freed at once.
    spare.give_back(lists_with_room_for(5 * quarter));
    EXPECT_EQ(capacity_bytes(spare.take()), 0u);
    // Three quarters, then a half: the older lists make room for the newer.
    spare.give_back(lists_with_room_for(3 * quarter));
    spare.give_back(lists_with_room_for(2 * quarter));
    EXPECT_EQ(capacity_bytes(spare.take(true)), 2 * quarter * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(spare.take()), 0u);
    // A quarter, a half and a quarter fit together; the largest is taken first when asked.
    spare.give_back(lists_with_room_for(quarter));
    spare.give_back(lists_with_room_for(2 * quarter));
    spare.give_back(lists_with_room_for(quarter));
    EXPECT_EQ(capacity_bytes(spare.take(true)), 2 * quarter * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(spare.take()), quarter * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(spare.take()), quarter * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(spare.take()), 0u);
}

TEST(SpareLists, OnlyTheLatestSetsAreKept) {
    SpareLists spare;
    for (size_t k = 1; k <= kSpareListSets + 5; ++k) spare.give_back(lists_with_room_for(k));
    // The latest come back first; the five given back first were freed.
    for (size_t k = kSpareListSets + 5; k > 5; --k) EXPECT_EQ(capacity_bytes(spare.take()), k * sizeof(uint32_t));
    EXPECT_EQ(capacity_bytes(spare.take()), 0u);
}

}  // namespace
}  // namespace renderer
