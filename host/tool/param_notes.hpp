// What some parameters do, in words, where their name, type and range do not say it: units,
// what a choice does, how parameters combine from copy to copy. The parameter reference
// prints each note under the table of its parameters' group.
#pragma once

#include <string>
#include <vector>

#include "host_params.h"

namespace render_tool {

struct ParamNote {
    // The parameters the note is about, by index, each with the name it is declared with
    // (or, for a nameless checkbox, its label): a note whose index no longer holds that name
    // is left out rather than printed beside another parameter.
    struct About {
        int index;
        const char* name;
    };
    std::vector<About> about;
    const char* text;
};

const std::vector<ParamNote>& param_notes();

// What some values of a parameter do, where the row of its table says it (in the column
// that lists a popup's choices): each about one parameter.
const std::vector<ParamNote>& value_notes();

// The note still describes the parameters the effect declares at its indices.
bool note_applies(const ParamNote& note, const std::vector<PF_ParamDef>& definitions);

}  // namespace render_tool
