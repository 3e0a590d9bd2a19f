// The parameters the effect declares, as the host receives them through the real module,
// checked row by row against a reference table written once from the parameter schema
// (tests/data/params/param_table.tsv, made by extract_param_table.py beside it).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ParamIndex.hpp"
#include "ParamsSetup.hpp"
#include "sim_effect_fixture.hpp"
#include "wgpu_context.hpp"

namespace {

using Row = std::map<std::string, std::string>;

// Parses the tab-separated table. The first line gives the column names, and each later line
// becomes a map from column name to cell. A row with fewer cells than columns gets empty strings
// for the rest, and cells beyond the last column are dropped.
std::vector<Row> reference_table() {
    std::ifstream in(std::string(ZARNIC_SOURCE_DIR) + "/tests/data/params/param_table.tsv");
    std::vector<Row> rows;
    std::string line;
    std::vector<std::string> columns;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '\t')) cells.push_back(cell);
        // `getline` yields no field after a final tab, so the empty last cell is added back by
        // hand.
        if (line.back() == '\t') cells.push_back("");
        if (columns.empty()) {
            columns = cells;
            continue;
        }
        Row row;
        for (size_t i = 0; i < columns.size(); ++i) row[columns[i]] = i < cells.size() ? cells[i] : "";
        rows.push_back(row);
    }
    return rows;
}

// A missing column throws from `at`; text that is not a number reads as 0.
double num(const Row& row, const std::string& column) { return std::strtod(row.at(column).c_str(), nullptr); }
// Converts to 16.16 fixed point, rounding to the nearest step; for example, 1.5 becomes 98304.
PF_Fixed fixed(double v) { return static_cast<PF_Fixed>(std::lround(v * 65536.0)); }

PF_ParamType type_named(const std::string& name) {
    static const std::map<std::string, PF_ParamType> types = {
        {"layer", PF_Param_LAYER},          {"slider", PF_Param_SLIDER},
        {"fixed slider", PF_Param_FIX_SLIDER}, {"angle", PF_Param_ANGLE},
        {"checkbox", PF_Param_CHECKBOX},    {"color", PF_Param_COLOR},
        {"point", PF_Param_POINT},          {"popup", PF_Param_POPUP},
        {"no data", PF_Param_NO_DATA},      {"float slider", PF_Param_FLOAT_SLIDER},
        {"arbitrary data", PF_Param_ARBITRARY_DATA}, {"path", PF_Param_PATH},
        {"group start", PF_Param_GROUP_START}, {"group end", PF_Param_GROUP_END},
        {"button", PF_Param_BUTTON},
    };
    // A type name not in the map throws `std::out_of_range`, which fails the test.
    return types.at(name);
}

// Builds the expected flags from space-separated letters. Every definition but a group end also
// carries SKIP_REVEAL_WHEN_UNHIDDEN. For example, "C S" on a group start gives that bit plus
// COLLAPSE_TWIRLY and SUPERVISE, while an empty group end gives 0.
PF_ParamFlags flags_from(const std::string& letters, bool group_end) {
    static const std::map<std::string, PF_ParamFlags> flags = {{"C", PF_ParamFlag_COLLAPSE_TWIRLY},
                                                              {"S", PF_ParamFlag_SUPERVISE},
                                                              {"NT", PF_ParamFlag_CANNOT_TIME_VARY},
                                                              {"NI", PF_ParamFlag_CANNOT_INTERP}};
    // A letter word outside the map throws from `at` below.
    PF_ParamFlags bits = group_end ? 0 : PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN;
    std::stringstream words(letters);
    std::string word;
    while (words >> word) bits |= flags.at(word);
    return bits;
}

// The expected UI flags and custom control size; the width and height stay 0 unless the text asks
// for a custom control.
struct Ui {
    PF_ParamUIFlags flags = 0;
    int width = 0, height = 0;
};

// Reads words such as "custom 200×40 dis". "custom" takes the next word as width×height and adds
// CONTROL and DONT_ERASE_CONTROL, giving 200 and 40 here.
Ui ui_from(const std::string& text) {
    Ui ui;
    std::stringstream words(text);
    std::string word;
    while (words >> word) {
        if (word == "custom") {
            std::string size;
            words >> size;
            // "×" is more than one byte in UTF-8, so the height starts after the separator's full
            // byte length.
            const size_t times = size.find("×");
            ui.width = std::stoi(size.substr(0, times));
            ui.height = std::stoi(size.substr(times + std::string("×").size()));
            ui.flags |= PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL;
        } else if (word == "std") {
            ui.flags |= PF_PUI_STD_CONTROL_ONLY;
        } else if (word == "dis") {
            ui.flags |= PF_PUI_DISABLED;
        } else if (word == "inv") {
            ui.flags |= PF_PUI_INVISIBLE;
        } else {
            // An unknown word records a failure but parsing goes on with the rest.
            ADD_FAILURE() << "unknown UI word " << word;
        }
    }
    return ui;
}

// The float sliders that leave the curve tolerance to the host.
const std::set<int> kHostTolerance = {PARAM_STROKE_WIDTH, PARAM_CAP_LIMIT, PARAM_JOIN_LIMIT,
                                      PARAM_PATH_FLATTENING_TOLERANCE, PARAM_WIDTH_FLATTENING_TOLERANCE};

// A null text pointer compares as an empty cell.
std::string text_or_empty(const char* p) { return p ? p : ""; }

// Compares the value part of a definition with its row, reading the union member that matches the
// already-checked type. Types with no case here, such as groups and no-data, have no values to
// compare.
void expect_values(const Row& row, const PF_ParamDef& def) {
    const int index = std::stoi(row.at("index"));
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: {
            const PF_FloatSliderDef& fs = def.u.fs_d;
            // Table numbers are narrowed to float first, so a decimal such as 0.1 compares equal
            // to the float the effect stored.
            EXPECT_EQ(fs.valid_min, static_cast<float>(num(row, "valid_min")));
            EXPECT_EQ(fs.valid_max, static_cast<float>(num(row, "valid_max")));
            EXPECT_EQ(fs.slider_min, static_cast<float>(num(row, "slider_min")));
            EXPECT_EQ(fs.slider_max, static_cast<float>(num(row, "slider_max")));
            EXPECT_EQ(fs.dephault, static_cast<float>(num(row, "default")));
            EXPECT_EQ(fs.value, num(row, "default"));
            EXPECT_EQ(fs.precision, num(row, "precision"));
            EXPECT_EQ(fs.display_flags, row.at("percent") == "1" ? PF_ValueDisplayFlag_PERCENT : 0);
            // Only the sliders in `kHostTolerance` leave the tolerance at 0; every other float
            // slider expects 0.05.
            EXPECT_EQ(fs.curve_tolerance, kHostTolerance.count(index) ? 0.0f : 0.05f);
            EXPECT_EQ(fs.phase, 0.0);
            EXPECT_EQ(fs.useExponent, 0);
            break;
        }
        case PF_Param_FIX_SLIDER: {
            const PF_FixedSliderDef& fd = def.u.fd;
            // Fixed slider limits and defaults are stored in 16.16, so the table's plain numbers
            // go through `fixed`.
            EXPECT_EQ(fd.valid_min, fixed(num(row, "valid_min")));
            EXPECT_EQ(fd.valid_max, fixed(num(row, "valid_max")));
            EXPECT_EQ(fd.slider_min, fixed(num(row, "slider_min")));
            EXPECT_EQ(fd.slider_max, fixed(num(row, "slider_max")));
            EXPECT_EQ(fd.dephault, fixed(num(row, "default")));
            EXPECT_EQ(fd.value, fd.dephault);
            EXPECT_EQ(fd.precision, num(row, "precision"));
            EXPECT_EQ(fd.display_flags, row.at("percent") == "1" ? PF_ValueDisplayFlag_PERCENT : 0);
            break;
        }
        case PF_Param_SLIDER: {
            const PF_SliderDef& sd = def.u.sd;
            EXPECT_EQ(sd.valid_min, num(row, "valid_min"));
            EXPECT_EQ(sd.valid_max, num(row, "valid_max"));
            EXPECT_EQ(sd.slider_min, num(row, "slider_min"));
            EXPECT_EQ(sd.slider_max, num(row, "slider_max"));
            EXPECT_EQ(sd.dephault, num(row, "default"));
            EXPECT_EQ(sd.value, sd.dephault);
            break;
        }
        case PF_Param_ANGLE:
            // Angle defaults are 16.16 degrees, as the table's number converted by `fixed`.
            EXPECT_EQ(def.u.ad.dephault, fixed(num(row, "default")));
            EXPECT_EQ(def.u.ad.value, def.u.ad.dephault);
            break;
        case PF_Param_CHECKBOX:
            EXPECT_EQ(def.u.bd.dephault, num(row, "default"));
            EXPECT_EQ(def.u.bd.value, def.u.bd.dephault);
            EXPECT_EQ(text_or_empty(def.u.bd.nameptr), row.at("text"));
            break;
        case PF_Param_POPUP: {
            EXPECT_EQ(def.u.pd.dephault, num(row, "default"));
            EXPECT_EQ(def.u.pd.value, def.u.pd.dephault);
            EXPECT_EQ(def.u.pd.num_choices, num(row, "num_choices"));
            const std::string choices = text_or_empty(def.u.pd.namesptr);
            EXPECT_EQ(choices, row.at("text"));
            // Choices are separated by '|', so "A|B|C" holds two bars and three choices.
            EXPECT_EQ(std::count(choices.begin(), choices.end(), '|') + 1, def.u.pd.num_choices);
            break;
        }
        case PF_Param_BUTTON: EXPECT_EQ(text_or_empty(def.u.button_d.namesptr), row.at("text")); break;
        case PF_Param_COLOR: {
            const PF_Pixel8 c = def.u.cd.dephault;
            // The colour column holds the default as decimal "red,green,blue,alpha".
            EXPECT_EQ(std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
                          std::to_string(c.alpha),
                      row.at("color"));
            EXPECT_EQ(std::memcmp(&def.u.cd.value, &c, sizeof c), 0);
            break;
        }
        case PF_Param_POINT:
            // A point's x default sits in "default" and its y default in "default_y", both as
            // 16.16.
            EXPECT_EQ(def.u.td.x_dephault, fixed(num(row, "default")));
            EXPECT_EQ(def.u.td.y_dephault, fixed(num(row, "default_y")));
            EXPECT_EQ(def.u.td.restrict_bounds, 0);
            break;
        case PF_Param_PATH: EXPECT_EQ(def.u.path_d.dephault, num(row, "default")); break;
        case PF_Param_LAYER:
            EXPECT_EQ(row.at("default"), "none");
            EXPECT_EQ(def.u.ld.dephault, PF_LayerDefault_NONE);
            break;
        case PF_Param_ARBITRARY_DATA:
            EXPECT_EQ(def.u.arb_d.id, num(row, "arbitrary_id"));
            EXPECT_EQ(def.u.arb_d.pad, 0);
            // The definition carries a default handle but no value of its own.
            EXPECT_NE(def.u.arb_d.dephault, nullptr);
            EXPECT_EQ(def.u.arb_d.value, nullptr);
            break;
        default: break;
    }
}

using ParamTable = SimEffectTest;

// Checks the table itself before any comparison relies on it.
TEST_F(ParamTable, ReferenceTableIsWhole) {
    const std::vector<Row> rows = reference_table();
    ASSERT_EQ(rows.size(), 160u);
    std::set<int> disk_ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows must be numbered 1 to 160 in file order, since the row test indexes definitions by
        // this number.
        EXPECT_EQ(std::stoi(rows[i].at("index")), static_cast<int>(i + 1));
        disk_ids.insert(std::stoi(rows[i].at("disk_id")));
    }
    // 160 distinct integers whose least is 1 and greatest is 160 must be exactly 1..160, so every
    // disk id appears once.
    EXPECT_EQ(disk_ids.size(), 160u);
    EXPECT_EQ(*disk_ids.begin(), 1);
    EXPECT_EQ(*disk_ids.rbegin(), 160);
}

TEST_F(ParamTable, DeclaredParametersMatchTheReferenceRowByRow) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    const std::vector<PF_ParamDef>& defs = host().definitions();
    const std::vector<Row> rows = reference_table();
    // The host holds 161 definitions while the table has 160 rows, because rows index definitions
    // from 1 and slot 0 is not in the table.
    ASSERT_EQ(defs.size(), 161u);
    ASSERT_EQ(rows.size(), 160u);
    EXPECT_EQ(host().global_out_data().num_params, 161);
    for (const Row& row : rows) {
        const int index = std::stoi(row.at("index"));
        const PF_ParamDef& def = defs[static_cast<size_t>(index)];
        SCOPED_TRACE("parameter " + row.at("index"));
        EXPECT_EQ(def.uu.id, std::stoi(row.at("disk_id")));
        // Asserted rather than expected, because a wrong type would make `expect_values` read the
        // wrong union member.
        ASSERT_EQ(def.param_type, type_named(row.at("type")));
        // A name of "*" leaves the name unchecked.
        if (row.at("name") != "*") {
            EXPECT_STREQ(def.name, row.at("name").c_str());
        }
        EXPECT_EQ(def.flags, flags_from(row.at("flags"), def.param_type == PF_Param_GROUP_END));
        const Ui ui = ui_from(row.at("ui"));
        EXPECT_EQ(def.ui_flags, ui.flags);
        EXPECT_EQ(def.ui_width, ui.width);
        EXPECT_EQ(def.ui_height, ui.height);
        expect_values(row, def);
    }
}

TEST_F(ParamTable, DiskIdsArePermutationAndGroupsBalance) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    const std::vector<PF_ParamDef>& defs = host().definitions();
    ASSERT_EQ(defs.size(), 161u);
    // Sized 161 so that disk ids 1..160 index it directly.
    std::vector<int> seen(161, 0);
    int depth = 0;
    // Starts at 1 to skip slot 0. Depth rises at each group start and falls at each end, so a
    // negative value means an end came before its start.
    for (size_t i = 1; i < defs.size(); ++i) {
        const A_long id = defs[i].uu.id;
        ASSERT_GE(id, 1);
        ASSERT_LE(id, 160);
        ++seen[static_cast<size_t>(id)];
        if (defs[i].param_type == PF_Param_GROUP_START) ++depth;
        if (defs[i].param_type == PF_Param_GROUP_END) --depth;
        EXPECT_GE(depth, 0) << "group end without a start at " << i;
    }
    EXPECT_EQ(depth, 0);
    for (int id = 1; id <= 160; ++id) EXPECT_EQ(seen[static_cast<size_t>(id)], 1) << "disk id " << id;
}

TEST_F(ParamTable, ArbitraryDefinitionsCarryTheirMarkers) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    const std::vector<PF_ParamDef>& defs = host().definitions();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(defs[PARAM_ZARNICNESS_GRAPH].u.arb_d.refconPV), 0x41524247u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(defs[PARAM_COLOR_GRADIENT].u.arb_d.refconPV),
              (uintptr_t{'Z'} << 24) | (uintptr_t{'a'} << 16) | (uintptr_t{'G'} << 8) | 'r');
    // Only the presence of the text's marker is checked, not its value.
    EXPECT_NE(defs[PARAM_LIGHT_NAME_PREFIX].u.arb_d.refconPV, nullptr);
}

TEST_F(ParamTable, NamesMadeAtDeclaration) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    const std::vector<PF_ParamDef>& defs = host().definitions();
    EXPECT_STREQ(defs[PARAM_TITLE].name, "Zarnic Pro v1.0.0");
    EXPECT_EQ(std::string(defs[PARAM_PRODUCT_PAGE].name).rfind("OS Linux ", 0), 0u) << defs[PARAM_PRODUCT_PAGE].name;
    // The global data is a handle whose block is the GPU context made during global setup.
    const auto* context = static_cast<const renderer::WGPUContext*>(*host().global_out_data().global_data);
    // With no device name, the parameter falls back to "GPU unavailable". Both names are cut to 31
    // characters, as `set_param_name` does.
    const std::string device = context->device_name.empty() ? "GPU unavailable" : context->device_name;
    EXPECT_EQ(defs[PARAM_FREE_PLUGINS].name, device.substr(0, 31));
    EXPECT_EQ(defs[PARAM_GPU_ADAPTER_GROUP_START].name, context->adapter_description.substr(0, 31));
}

TEST_F(ParamTable, WithoutGlobalDataTheGpuIsUnavailable) {
    // Parameter setup runs here without global setup, so there is no context to name the GPU from.
    ASSERT_EQ(host().params_setup(), PF_Err_NONE);
    EXPECT_STREQ(host().definitions()[PARAM_FREE_PLUGINS].name, "GPU unavailable");
    EXPECT_STREQ(host().definitions()[PARAM_GPU_ADAPTER_GROUP_START].name, "");
}

TEST_F(ParamTable, RefusedParameterStopsTheDeclaration) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    // Refuse the graph (index 24) itself: its default made for it must be given back.
    for (int refused : {1, int{PARAM_ZARNICNESS_GRAPH}, int{PARAM_LIGHT_NAME_PREFIX}, 160}) {
        // Makes one add-parameter call fail, chosen so that parameter `refused` is the first one
        // the host turns down.
        host().fail_add_param(PF_Err_OUT_OF_MEMORY, refused - 1, 1);
        EXPECT_EQ(host().params_setup(), PF_Err_OUT_OF_MEMORY) << refused;
        // Setup stops at the refusal, yet the host's count of parameters stays 0, so a partial
        // declaration is never reported.
        EXPECT_EQ(host().definitions().size(), static_cast<size_t>(refused)) << refused;
        EXPECT_EQ(host().global_out_data().num_params, 0) << refused;
        // Each case tears down and sets up afresh, so no definitions or handles carry over into
        // the next refusal.
        host().teardown();
        ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    }
}

TEST_F(ParamTable, FailedUiRegistrationStillDeclaresEverything) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    host().fail_register_ui(PF_Err_INVALID_CALLBACK);
    // The UI failure becomes the result, but only after every definition has been added.
    EXPECT_EQ(host().params_setup(), PF_Err_INVALID_CALLBACK);
    ASSERT_EQ(host().definitions().size(), 161u);
    // The light-name text is left without a default, while the gradient keeps its own.
    EXPECT_EQ(host().definitions()[PARAM_LIGHT_NAME_PREFIX].u.arb_d.dephault, nullptr);
    EXPECT_NE(host().definitions()[PARAM_COLOR_GRADIENT].u.arb_d.dephault, nullptr);
    EXPECT_EQ(host().global_out_data().num_params, 161);
    // An instance still gets an empty text, made by the effect.
    sim::Instance& fx = host().create_instance();
    // 64 zero bytes are the empty text value.
    EXPECT_EQ(fx.arb_bytes(PARAM_LIGHT_NAME_PREFIX), std::vector<uint8_t>(64, 0));
}

TEST_F(ParamTable, FailedTextDefaultIsTheResultAfterEverythingIsDeclared) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    // The graph's default is the first handle made, the text's the second.
    sim::Handles::instance().fail_new(1, 1);
    // The failure is reported only after all 161 definitions are declared; the graph and gradient
    // defaults survive it.
    EXPECT_EQ(host().params_setup(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host().definitions().size(), 161u);
    EXPECT_EQ(host().definitions()[PARAM_LIGHT_NAME_PREFIX].u.arb_d.dephault, nullptr);
    EXPECT_NE(host().definitions()[PARAM_ZARNICNESS_GRAPH].u.arb_d.dephault, nullptr);
    EXPECT_NE(host().definitions()[PARAM_COLOR_GRADIENT].u.arb_d.dephault, nullptr);
}

TEST_F(ParamTable, MissingHandleSuiteEndsSetupWith516) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    // Without the handle suite, the graph's default cannot be made.
    withhold(kPFHandleSuite);
    EXPECT_EQ(host().params_setup(), PF_Err_BAD_CALLBACK_PARAM);
    // Parameters up to the graph's were declared before its default needed the suite.
    EXPECT_EQ(host().definitions().size(), static_cast<size_t>(PARAM_ZARNICNESS_GRAPH));
    // The suite is given back so that the rest of the fixture finds it again.
    give_back(kPFHandleSuite);
}

TEST(ParamNames, SystemLineLosesOnlyItsLineEnding) {
    struct Case {
        const char* line;
        const char* name;
    };
    // Only line endings are stripped from the end: CR and LF in any run, as in "14.2\n\r\n".
    // Leading spaces and a CR inside the text stay, and an empty line gives just the "OS " prefix.
    for (const Case& c : {Case{"14.2\r\n", "OS 14.2"}, Case{"14.2\n", "OS 14.2"}, Case{"  14.2\n", "OS   14.2"},
                          Case{"14.2\n\r\n", "OS 14.2"}, Case{"a\rb\n", "OS a\rb"}, Case{"", "OS "},
                          Case{"Linux 6.1.0", "OS Linux 6.1.0"}}) {
        EXPECT_EQ(os_param_name(c.line), c.name) << c.line;
    }
}

TEST(ParamNames, NamesAreCutTo31Characters) {
    PF_ParamDef def{};
    // 40 characters are cut to the first 31.
    set_param_name(def, std::string(40, 'x'));
    EXPECT_EQ(std::string(def.name), std::string(31, 'x'));
    // A shorter name after a long one must leave none of the old characters behind.
    set_param_name(def, "short");
    EXPECT_STREQ(def.name, "short");
}

}  // namespace
