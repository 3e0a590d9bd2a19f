/*
 * Splits a popup's declared names string into its numbered choices and writes those that can be
 * chosen for messages.
 */
#include "popup_choices.hpp"

#include "word_list.hpp"

namespace render_tool {

namespace {

constexpr const char* kSeparator = "(-";

}  // namespace

std::vector<std::string> popup_choices(const PF_ParamDef& def) {
    std::vector<std::string> out;
    const std::string text = def.u.pd.namesptr ? def.u.pd.namesptr : "";
    size_t start = 0;
    // Stops at num_choices even when more parts follow; fewer parts give a shorter list, and a
    // null names string gives one empty choice.
    while (out.size() < static_cast<size_t>(def.u.pd.num_choices)) {
        const size_t bar = text.find('|', start);
        out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

bool is_separator(const std::string& choice) { return choice == kSeparator; }

std::string selectable_choices_text(const PF_ParamDef& def) {
    const std::vector<std::string> list = popup_choices(def);
    std::vector<std::string> items;
    for (size_t i = 0; i < list.size(); ++i)
        if (!is_separator(list[i])) items.push_back(std::to_string(i + 1) + " " + list[i]);
    return sim::word_list(items, "or");
}

}  // namespace render_tool
