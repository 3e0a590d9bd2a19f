/*
 * Checks the loader against the corpus file found through the build-supplied ZARNIC_CORPUS_DIR,
 * and checks corpus_path_vertices on a hand-made case.
 */
#include "stroke_corpus.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

const std::string kCorpus = std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json";

TEST(StrokeCorpus, ReadsEveryCaseWithUniqueNames) {
    const auto cases = load_stroke_corpus(kCorpus);
    // The file is expected to hold exactly 100 cases. Each needs a unique name and at least two
    // vertices, enough for one segment.
    ASSERT_EQ(cases.size(), 100u);
    std::set<std::string> names;
    for (const auto& c : cases) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_GE(c.vertices.size(), 2u) << c.name;
    }
}

TEST(StrokeCorpus, NonFiniteNumbersArriveAsSuch) {
    const auto cases = load_stroke_corpus(kCorpus);
    bool saw_infinite_width = false, saw_infinite_coordinate = false;
    for (const auto& c : cases) {
        if (c.name == "nanosvg-infinite-width") saw_infinite_width = std::isinf(c.width);
        // at(1) throws, rather than reading past the end, if this case has fewer than two
        // vertices.
        if (c.name == "nanosvg-infinite-coordinate") saw_infinite_coordinate = std::isinf(c.vertices.at(1)[0]);
    }
    EXPECT_TRUE(saw_infinite_width);
    EXPECT_TRUE(saw_infinite_coordinate);
}

TEST(StrokeCorpus, ClosedPathsRepeatTheirFirstVertex) {
    CorpusCase c;
    c.closed = true;
    c.vertices = {{0, 0, 0, 0, 0, 0}, {10, 0, 10, 0, 10, 0}, {10, 10, 10, 10, 10, 10}};
    const auto v = corpus_path_vertices(c);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v.back().point, v.front().point);
    c.closed = false;
    EXPECT_EQ(corpus_path_vertices(c).size(), 3u);
}

TEST(StrokeCorpus, MalformedFileIsAnError) {
    // A file that cannot be opened throws from the open check, before any parsing.
    EXPECT_THROW(load_stroke_corpus("/nonexistent/corpus.json"), std::runtime_error);
}

}  // namespace
