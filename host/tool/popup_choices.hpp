// The choices of a popup as the effect declares them: one string with "|" between them, in
// which "(-" is the host's separator line. A separator takes a choice number of its own but
// cannot be chosen.
#pragma once

#include <string>
#include <vector>

#include "host_params.h"

namespace render_tool {

// Choice 1 first; as many as the popup declares.
std::vector<std::string> popup_choices(const PF_ParamDef& def);

bool is_separator(const std::string& choice);

// The choices that can be chosen, with their numbers: "1 Solid or 2 Gradient",
// "1 None (Constant Width), 3 Start & End, 4 Start Middle End or 6 Curve Graph".
std::string selectable_choices_text(const PF_ParamDef& def);

}  // namespace render_tool
