// The names a composition file gives the effect's parameters: each parameter's own name
// and, for a nameless checkbox, its label; a name with the parameter's group before it
// ("Color & Opacity/Point Location"); and, for the twins that share a name and a group,
// the name with the case each twin serves ("Flat Pen/Line Cap"). Read from the definitions
// the effect declares, so they follow the effect's table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host_params.h"

namespace render_tool {

class ParamNames {
public:
    // `definitions`: the host's, index 0 being the input layer.
    explicit ParamNames(const std::vector<PF_ParamDef>& definitions);

    // The parameter a file names, or 0 with `error` saying why (unknown, with the nearest
    // names offered, or several parameters of that name, listed with the names that tell
    // them apart).
    int find(const std::string& written, std::string& error) const;

    // The names nearest to one that finds no parameter, a few edits away at most, in the
    // order of the parameters; empty when none is near.
    std::vector<std::string> nearest(const std::string& written) const;

    // The shortest name that finds this parameter and no other; empty when none does.
    const std::string& unique_name(int index) const { return unique_[static_cast<size_t>(index)]; }
    // The name of the innermost group holding the parameter; empty outside any group.
    const std::string& group(int index) const { return group_[static_cast<size_t>(index)]; }

private:
    static constexpr size_t kMaxSuggestions = 4;

    void add(const std::string& name, int index);

    std::map<std::string, std::vector<int>> indices_;
    std::vector<std::string> unique_;
    std::vector<std::string> group_;
};

// The declared name, cut at its NUL.
std::string declared_name(const PF_ParamDef& def);

}  // namespace render_tool
