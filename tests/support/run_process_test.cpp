/*
 * Checks that run_process keeps stdout and stderr apart, returns the exit code and passes added
 * environment entries. A program that cannot start must give a non-zero exit code and be named in
 * err.
 */
#include <gtest/gtest.h>

#include "run_process.hpp"

namespace {

TEST(RunProcess, CollectsExitCodeOutputAndEnvironment) {
    const ProcessResult r =
        run_process("/bin/sh", {"-c", "echo out $ZARNIC_PROBE; echo err >&2; exit 3"}, {"ZARNIC_PROBE=seen"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "out seen\n");
    EXPECT_EQ(r.err, "err\n");
    const ProcessResult missing = run_process("/nonexistent/tool", {});
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_NE(missing.err.find("/nonexistent/tool"), std::string::npos);
}

}  // namespace
