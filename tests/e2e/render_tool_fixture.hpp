// The render tool run as a process in a fresh home folder, with its files read back.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "png_file.hpp"
#include "run_process.hpp"
#include "test_env.hpp"

inline const std::string kSource = ZARNIC_SOURCE_DIR;
inline const std::string kTool = ZARNIC_RENDER_TOOL;

// A composition of one solid `width` x `height`, ten frames a second for a second, whose
// masks are `masks` (JSON objects joined by commas), with these effect values (JSON members,
// without the braces).
inline std::string solid(int width, int height, const std::string& masks, const std::string& params) {
    std::ostringstream json;
    json << R"({"version": 1, "width": )" << width << R"(, "height": )" << height
         << R"(, "frame_rate": 10, "duration": 1, "layers": [{"name": "Strokes", "type": "solid", "masks": [)" << masks
         << R"(]}], "effect": {"layer": 0, "params": {)" << params << "}}}";
    return json.str();
}

class RenderTool : public ::testing::Test {
protected:
    ScopedTempHome home;
    std::string out(const std::string& name) const { return home.path() + "/" + name; }

    ProcessResult tool(std::vector<std::string> args, std::vector<std::string> env = {}) {
        return run(kTool, std::move(args), std::move(env));
    }

    // `program` with the home and state folders of the test.
    ProcessResult run(const std::string& program, std::vector<std::string> args, std::vector<std::string> env = {}) {
        env.push_back("HOME=" + home.path());
        env.push_back("XDG_STATE_HOME=" + home.path() + "/state");
        return run_process(program, args, env);
    }

    sim::RgbaImage read(const std::string& path) {
        std::string error;
        auto image = sim::read_png(path, error);
        EXPECT_TRUE(image) << path << ": " << error;
        return image ? *image : sim::RgbaImage{};
    }
};
