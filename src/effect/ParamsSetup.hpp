// Pieces of parameter setup that are worth testing on their own.
#pragma once

#include <string>
#include <string_view>

#include "ParamTable.hpp"
#include "host_params.h"

// The host's definition of a table row with its default value; arbitrary-data rows get
// no default handle here, and rows whose names are made at declaration get an empty name.
PF_ParamDef definition_of(const ParamRow& row);

// Copies `text` into a definition's 32-byte name, cut to 31 characters.
void set_param_name(PF_ParamDef& def, std::string_view text);

// "OS " and the first line the system's version query printed, without the carriage
// returns and line feeds that end it.
std::string os_param_name(std::string_view first_line);
