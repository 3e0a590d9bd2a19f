/*
 * Builds every name a composition file may use for a parameter, from the host's definitions, and
 * maps each name to the parameter indices that carry it. Each parameter that holds a value gets
 * its plain names, the same names prefixed by each named group around it, and, for a listed twin,
 * the names prefixed by the case it serves. A name that maps to exactly one index finds that
 * parameter. The first such name in a parameter's candidate order becomes its unique name. find
 * and nearest answer lookups against the same map, naming unique names when a name is shared or
 * unknown.
 */
#include "param_names.hpp"

#include <algorithm>
#include <cstring>

#include "nearest_names.hpp"

namespace render_tool {

namespace {

// Twins that share a name and a group: the panel shows one of each pair at a time, chosen
// by the pen or by whether dashes are on, so each is named after the case it serves. A
// row whose index no longer holds that name is left out.
struct Twin {
    // The parameter index the twin sits at; the entry is used only if the parameter there still
    // has `name` as its first name.
    int index;
    const char* name;
    // The prefix put before the twin's names, as in "Flat Pen/Line Cap".
    const char* serves;
};
constexpr Twin kTwins[] = {
    {28, "Width Scope", "Without Dashes"}, {29, "Width Scope", "With Dashes"},
    {34, "Line Cap", "Flat Pen"},          {35, "Line Cap", "Round Pen"},
    {67, "Gradient Scope", "Without Dashes"}, {68, "Gradient Scope", "With Dashes"},
};

// Group markers, buttons and no-data rows set nothing in a file, so they get no names. Their group
// membership is still recorded.
bool holds_a_value(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
        case PF_Param_BUTTON:
        case PF_Param_NO_DATA: return false;
        default: return true;
    }
}

// The names a parameter goes by unqualified: its own and a checkbox's label.
std::vector<std::string> plain_names(const PF_ParamDef& def) {
    std::vector<std::string> names;
    const std::string name = declared_name(def);
    // A nameless parameter adds nothing here, so a nameless checkbox goes by its label alone.
    if (!name.empty()) names.push_back(name);
    // The label is added only when it is non-empty and differs from the declared name, so one
    // parameter never lists the same plain name twice.
    if (def.param_type == PF_Param_CHECKBOX && def.u.bd.nameptr && *def.u.bd.nameptr &&
        def.u.bd.nameptr != name)
        names.emplace_back(def.u.bd.nameptr);
    return names;
}

const char* serves(int index, const std::vector<std::string>& names) {
    for (const Twin& t : kTwins)
        if (t.index == index && !names.empty() && names.front() == t.name) return t.serves;
    return nullptr;
}

}  // namespace

std::string declared_name(const PF_ParamDef& def) {
    // The fixed-size name field need not end in a NUL when it is full, so strnlen stops at the
    // field's end.
    return std::string(def.name, ::strnlen(def.name, sizeof def.name));
}

ParamNames::ParamNames(const std::vector<PF_ParamDef>& definitions)
    : unique_(definitions.size()), group_(definitions.size()) {
    std::vector<std::vector<std::string>> candidates(definitions.size());
    std::vector<std::string> groups;  // enclosing groups, innermost last
    for (size_t i = 1; i < definitions.size(); ++i) {
        const PF_ParamDef& def = definitions[i];
        const int index = static_cast<int>(i);
        if (def.param_type == PF_Param_GROUP_START) {
            groups.push_back(declared_name(def));
            continue;
        }
        if (def.param_type == PF_Param_GROUP_END) {
            // An unmatched group end is ignored rather than popping an empty stack.
            if (!groups.empty()) groups.pop_back();
            continue;
        }
        if (!groups.empty()) group_[i] = groups.back();
        if (!holds_a_value(def)) continue;
        const std::vector<std::string> names = plain_names(def);
        std::vector<std::string>& own = candidates[i];
        // The order below sets which name becomes unique. Plain names come first, then one group
        // prefix at a time from the innermost group out, then the served case. With "Hue Shift" on
        // two parameters, the one inside "Repeater" gets "Repeater/Hue Shift".
        own = names;
        for (auto g = groups.rbegin(); g != groups.rend(); ++g)
            if (!g->empty())
                for (const std::string& n : names) own.push_back(*g + "/" + n);
        if (const char* s = serves(index, names))
            for (const std::string& n : names) own.push_back(std::string(s) + "/" + n);
        // The bare names are added too, so a shared bare name maps to several indices and find
        // refuses it.
        for (const std::string& n : own) add(n, index);
    }
    for (size_t i = 1; i < definitions.size(); ++i)
        for (const std::string& n : candidates[i])
            if (indices_.at(n).size() == 1) {
                unique_[i] = n;
                break;
            }
}

void ParamNames::add(const std::string& name, int index) {
    std::vector<int>& list = indices_[name];
    // Parameters are added in ascending index order, so a repeat of the same index can only be the
    // last entry. Checking the back alone keeps each index once.
    if (list.empty() || list.back() != index) list.push_back(index);
}

// 0 can signal failure because index 0 is the input layer, which never gets a name.
int ParamNames::find(const std::string& written, std::string& error) const {
    const auto found = indices_.find(written);
    if (found == indices_.end()) {
        error = "no parameter is named \"" + written + "\"";
        const std::vector<std::string> near = nearest(written);
        if (!near.empty()) error += "; " + sim::did_you_mean(near);
        return 0;
    }
    if (found->second.size() == 1) return found->second.front();
    std::string list;
    // Each parameter is listed by its unique name and index, so the error shows the names that
    // would work.
    for (int i : found->second)
        list += (list.empty() ? "" : ", ") + ("\"" + unique_name(i) + "\" (" + std::to_string(i) + ")");
    error = "\"" + written + "\" names several parameters: " + list;
    return 0;
}

std::vector<std::string> ParamNames::nearest(const std::string& written) const {
    std::vector<std::string> names;
    // The keys come out in std::map order, sorted. nearest_names returns positions into this list.
    for (const auto& entry : indices_) names.push_back(entry.first);
    // A shared name is offered as the names that tell its parameters apart.
    std::vector<int> found;
    // A near name may be shared, so each of its indices is collected once, then sorted into
    // parameter order before the count is capped at kMaxSuggestions.
    for (size_t n : sim::nearest_names(written, names))
        for (int i : indices_.at(names[n]))
            if (std::find(found.begin(), found.end(), i) == found.end()) found.push_back(i);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (int i : found)
        if (out.size() < kMaxSuggestions) out.push_back(unique_name(i));
    return out;
}

}  // namespace render_tool
