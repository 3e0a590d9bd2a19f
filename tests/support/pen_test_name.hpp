// The name a pen gives the tests it parametrises ("Round", "Flat", "Sphere"), for test lists
// and logs that say which pen a case drew with.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "records.hpp"

inline std::string pen_test_name(const testing::TestParamInfo<PenShape>& info) {
    switch (info.param) {
        case PenShape::Round: return "Round";
        case PenShape::Flat: return "Flat";
        case PenShape::Sphere: return "Sphere";
    }
    return "Pen" + std::to_string(static_cast<int>(info.param));
}
