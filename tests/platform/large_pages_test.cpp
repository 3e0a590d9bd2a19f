// The large-page hint: any range is accepted, the memory keeps its contents, and on Linux
// the whole large pages inside a range are marked for large pages and nothing around them.
#include "platform.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __linux__
#include <fstream>
#include <sstream>
#include <string>
#endif

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

#ifdef __linux__
// Whether the mapping holding `address` carries the large-page mark ("hg" in its VmFlags).
bool marked_for_large_pages(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= at && at < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.find(" hg") != std::string::npos;
    }
    return false;
}
#endif

TEST(AdviseLargePages, AnyRangeIsAccepted) {
    std::vector<char> small(100, 'a');
    advise_large_pages(nullptr, 0);
    advise_large_pages(nullptr, kLargePage * 4);
    advise_large_pages(small.data(), 0);
    advise_large_pages(small.data(), small.size());
    // A range that would run past the end of the address space.
    advise_large_pages(reinterpret_cast<void*>(UINTPTR_MAX - 4095), kLargePage * 2);
    EXPECT_EQ(small, std::vector<char>(100, 'a'));
}

TEST(AdviseLargePages, MemoryKeepsItsContentsAndTakesWrites) {
    const std::size_t bytes = 5 * kLargePage + 12345;
    const std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
    for (std::size_t i = 0; i < bytes / 2; ++i) block[i] = static_cast<unsigned char>(i * 7);
    // Unaligned on purpose: only the whole large pages inside are advised.
    advise_large_pages(block.get() + 3, bytes - 3);
    for (std::size_t i = bytes / 2; i < bytes; ++i) block[i] = static_cast<unsigned char>(i * 7);
    for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << i;
}

#ifdef __linux__
TEST(AdviseLargePages, OnlyTheWholeLargePagesInsideAreMarked) {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    if (modes.empty() || modes.find("[never]") != std::string::npos) GTEST_SKIP() << "no large pages here";
    // Four large pages of address space, aligned, with a normal page on either side.
    const std::size_t bytes = 6 * kLargePage;
    const std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
    const auto start = reinterpret_cast<std::uintptr_t>(block.get());
    unsigned char* aligned = block.get() + ((kLargePage - start % kLargePage) % kLargePage);
    unsigned char* first = aligned + kLargePage;
    EXPECT_FALSE(marked_for_large_pages(first));
    // Short of a whole large page at either end: nothing is marked.
    advise_large_pages(first + 4096, kLargePage);
    EXPECT_FALSE(marked_for_large_pages(first + 4096));
    advise_large_pages(first - 4096, 2 * kLargePage + 8192);
    EXPECT_TRUE(marked_for_large_pages(first));
    EXPECT_TRUE(marked_for_large_pages(first + 2 * kLargePage - 1));
    EXPECT_FALSE(marked_for_large_pages(first - 1));
    EXPECT_FALSE(marked_for_large_pages(first + 2 * kLargePage));
}
#endif

}  // namespace
