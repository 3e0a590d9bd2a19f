// Replays the corpus of the hostile-geometry fuzz target in every test run, so that the
// sanitizer build keeps checking the frames the fuzzer once found interesting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/hostile_geometry.hpp"

namespace {


TEST(GeometryFuzzCorpus, EveryFrameKeepsTheGeometryProperties) {
    const std::filesystem::path dir =
        std::filesystem::path(ZARNIC_SOURCE_DIR) / "tests" / "fuzz" / "geometry_corpus";
    size_t count = 0;
    // Frames of each pen that drew something: the replay must reach every pen's geometry.
    size_t drawn[4] = {};
    // Frames past their budget: the replay must reach the coarsening and the refusal too, and
    // the thinning and the refusal of the paths' budget.
    size_t coarsened = 0, refused = 0, thinned = 0, paths_refused = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const hostile_geometry::Outcome out = hostile_geometry::run(bytes.data(), bytes.size());
        EXPECT_FALSE(out.fault) << entry.path().filename().string() << ": " << out.fault.value_or("");
        if (out.vertices > 0) ++drawn[static_cast<int>(out.pen)];
        coarsened += out.coarsened;
        refused += out.refused;
        thinned += out.thinned;
        paths_refused += out.paths_refused;
        ++count;
    }
    EXPECT_GE(count, 20u);
    EXPECT_GT(drawn[static_cast<int>(PenShape::Round)], 0u);
    EXPECT_GT(drawn[static_cast<int>(PenShape::Flat)], 0u);
    EXPECT_GT(drawn[static_cast<int>(PenShape::Sphere)], 0u);
    EXPECT_GT(coarsened, 0u);
    EXPECT_GT(refused, 0u);
    EXPECT_GT(thinned, 0u);
    EXPECT_GT(paths_refused, 0u);
}

}  // namespace
