// The renderer's words to the user fit the host's return message whole: each kind at its
// longest, with the largest numbers it can carry, stays within kMaxUserMessageBytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "frame_fill.hpp"
#include "frame_geometry_budget.hpp"
#include "frame_messages.hpp"
#include "path_budget.hpp"
#include "platform.hpp"
#include "records.hpp"
#include "texture_limit.hpp"

namespace renderer {
namespace {

constexpr uint64_t kMost = UINT64_MAX;

struct Kind {
    const char* name;
    std::string longest;
};

void expect_each_fits(const std::vector<Kind>& kinds) {
    for (const Kind& kind : kinds) {
        EXPECT_LE(kind.longest.size(), kMaxUserMessageBytes) << kind.name << ": " << kind.longest;
        EXPECT_FALSE(kind.longest.empty()) << kind.name;
    }
}

TEST(UserMessages, TheLongestOfEachGpuKindFits) {
    // The longest buffer label and reason the frame's checks name.
    expect_each_fits({
        {"buffer limit", limit_message("bilinear_patches_buffer size ", kMost, kMost, "too many gradient stops")},
        {"allocation limit", allocation_limit_message("bilinear_patches_buffer", kMost, kMost, "too many gradient stops")},
        {"frame memory", frame_gpu_memory_message(kMost, kMost)},
        {"gradient stops", gradient_stops_message(kMost, kMost)},
        {"gradient stops of tiled copies", gradient_stops_message(kMost, kMost, kFewerTiledGradientStops)},
        {"gradient stops of listed copies", gradient_stops_message(kMost, kMost, kFewerListedGradientStops)},
        {"free memory", not_enough_memory_message(kMost)},
        {"free memory under a cap", not_enough_memory_message(kMost, AddressSpaceCap{SIZE_MAX, 0})},
        {"GPU memory", gpu_out_of_memory_message()},
        {"CPU memory", out_of_memory_message()},
        {"device lost", device_lost_message()},
        {"device not rebuilt", device_not_rebuilt_message()},
        {"limits", limits_unreadable_message()},
        {"read-back too long", read_back_too_long_message()},
        {"map failed", map_failed_message("InstanceDropped", std::string(4000, 'm'))},
    });
}

TEST(UserMessages, TheLongestOfEachGeometryKindFits) {
    // The largest fill a frame can reach: the budget's triangles each covering the largest
    // output the device draws (16384 pixels a side), every pixel many times over.
    const ScreenArea largest{0, 0, 16384, 16384};
    const double most_triangles = double{1 << 24} / 3;
    const double most_fill = most_triangles * largest.width * largest.height;
    const ScreenArea one_pixel{0, 0, 1, 1};
    const PathCounts most{kMost / 2, kMost / 2};
    FrameThinning copies{FrameThinning::Limit::DashSteps, true, 1000, 999, kMost, kMost};
    FrameThinning dashes_of_copies{FrameThinning::Limit::DashSteps, true, 1000, 0, kMost, kMost};
    FrameThinning dashes{FrameThinning::Limit::DashSteps, true, 1, 0, kMost, kMost};
    FrameThinning paths{FrameThinning::Limit::DashSteps, false, 1000, 0, kMost, kMost - 1};
    expect_each_fits({
        {"coverage", fill_refusal(most_fill, largest, frame_fill_budget(largest)).value_or("")},
        {"coverage of one pixel", fill_refusal(most_triangles, one_pixel, 1.0).value_or("")},
        {"paths", paths_refusal({kMost, 0}, {}).value_or("")},
        {"path vertices", paths_refusal({0, kMost}, {}).value_or("")},
        {"copies", copies_refusal(1000, 1, {1, kMost / 1000}, {1, kMost / 1000}, {}).value_or("")},
        {"copies' paths", copies_refusal(1000, 1, {kMost / 1000, 1}, {kMost / 1000, 1}, {}).value_or("")},
        {"copies past the first", copies_refusal(1000, 999, most, {1, 1}, {}).value_or("")},
        {"thinned copies", thinning_message(copies).value_or("")},
        {"thinned dashes of copies", thinning_message(dashes_of_copies).value_or("")},
        {"thinned dashes", thinning_message(dashes).value_or("")},
        {"thinned paths", thinning_message(paths).value_or("")},
        {"texture size", texture_size_refusal(INT64_MAX, INT64_MAX, UINT32_MAX).value_or("")},
        // The strokes' part of a frame, whose sides are those of rectangles of 32-bit integers.
        {"strokes' texture size",
         strokes_size_refusal(UINT32_MAX, UINT32_MAX, UINT32_MAX - 1, UINT32_MAX - 1, UINT32_MAX - 1).value_or("")},
        {"coarsened", coarsened_notice(coarsening_scale(kMaxFrameCoarsenings))},
    });
    // Each quantity of the frame's budget, as it names it.
    const GeometryBudget most_geometry{kMost, kMost, kMost, kMost};
    for (const GeometryBudget& over : {GeometryBudget{kMost, 0, 0, 0}, GeometryBudget{0, kMost, 0, 0},
                                       GeometryBudget{0, 0, kMost, 0}, GeometryBudget{0, 0, 0, kMost}}) {
        const std::string quantity = exceeded_quantity(over, kFrameGeometryBudget).value_or("");
        expect_each_fits({
            {"past the budget", coarsening_refusal(quantity, kFrameGeometryBudget)},
            {"least past the budget", least_geometry_refusal(over, kFrameGeometryBudget).value_or("")},
        });
    }
    EXPECT_TRUE(least_geometry_refusal(most_geometry, kFrameGeometryBudget));
}

// A frame the process cannot map memory for says which limit ran short: the process's address
// space, where its cap leaves less than the frame needs, with that limit to raise; else the
// machine's memory, where closing other programs helps.
TEST(UserMessages, MemoryShortSaysWhichLimitRanShort) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    EXPECT_EQ(not_enough_memory_message(300 * kMiB, AddressSpaceCap{4096 * kMiB, 3900 * kMiB}),
              "this frame needs 300 MB more, but the address-space limit (RLIMIT_AS) of 4096 MB leaves the process "
              "196 MB; raise that limit, or draw a smaller frame or fewer paths");
    const std::string machine =
        "there is not enough free memory to draw this frame (it needs 300 MB more); close other programs, or draw a "
        "smaller frame or fewer paths";
    EXPECT_EQ(not_enough_memory_message(300 * kMiB, AddressSpaceCap{8192 * kMiB, 3900 * kMiB}), machine);
    EXPECT_EQ(not_enough_memory_message(300 * kMiB), machine);
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    // Under a real cap, as a host sets it: what the process can no longer map is said against it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::optional<AddressSpaceCap> none = address_space_cap();
        const uint64_t mapped = none ? none->mapped : 0;
        if (!none) {
            rlimit limit{};
            if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_max != RLIM_INFINITY) _exit(0);
        }
        std::ifstream statm("/proc/self/statm");
        uint64_t pages = 0;
        statm >> pages;
        const uint64_t now = std::max(mapped, pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));
        const rlimit limit{now + 64 * kMiB, now + 64 * kMiB};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        if (can_map_memory(256 * kMiB)) _exit(4);
        const std::string said = not_enough_memory_message(256 * kMiB, address_space_cap());
        const std::string capped = "this frame needs 256 MB more, but the address-space limit (RLIMIT_AS) of ";
        _exit(said.rfind(capped, 0) == 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// The implementation's own words are kept where they fit, and left to the log where not.
TEST(UserMessages, AFailedMapKeepsTheImplementationsTextWhereItFits) {
    EXPECT_EQ(map_failed_message("Error", "the buffer was destroyed"),
              "out_buffer.mapAsync() failed (Error): the buffer was destroyed (failed to move texture from GPU to CPU)");
    EXPECT_EQ(map_failed_message("Error", std::string(300, 'm')),
              "out_buffer.mapAsync() failed (Error) (failed to move texture from GPU to CPU)");
}

}  // namespace
}  // namespace renderer
