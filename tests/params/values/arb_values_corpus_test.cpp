// Replays the fuzz corpus of the stored values in every test run, so that the sanitizer
// build keeps checking the damaged inputs the fuzzer once found interesting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/arb_values_fuzz.cpp"

namespace {

TEST(ArbValuesCorpus, EveryInputRunsCleanly) {
    const std::filesystem::path dir = std::filesystem::path(ZARNIC_SOURCE_DIR) / "tests" / "fuzz" / "corpus";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());  // aborts on any fault
        ++count;
    }
    EXPECT_GE(count, 6u);
    sim::Handles::instance().reset();
}

}  // namespace
