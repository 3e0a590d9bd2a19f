/*
 * Declares every effect parameter as one constexpr row, in panel order, through small builders
 * that fill only the fields each parameter kind uses. Each builder starts from row(), so any field
 * a kind does not set keeps its value-initialised default. kParamTable lists the rows with their
 * group starts and ends nested as the panel shows them, and a compile-time check ties each row's
 * position to its index. Each row pairs that index with a separate disk id, and the ids do not
 * follow table order.
 */
#include "ParamTable.hpp"

#include "frame_geometry_budget.hpp"

namespace {

// Flags, as the panel's behaviour reads: collapsed, supervised, no keyframes, no
// interpolation between keyframes.
constexpr PF_ParamFlags C = PF_ParamFlag_COLLAPSE_TWIRLY;
// S goes to every button and to rows whose change others follow, such as the mode, scope and
// pen-shape popups, Enable Repeater and the point-selection sliders.
constexpr PF_ParamFlags S = PF_ParamFlag_SUPERVISE;
// NT is given to the point-selection and point-editing sliders, Light Name Prefix, Sentinel Init
// and the deprecated checkboxes, so none of them can be keyframed.
constexpr PF_ParamFlags NT = PF_ParamFlag_CANNOT_TIME_VARY;
// NI goes only to the three mode popups, Width Control Mode, Color Mode and Gamma Mode, so their
// keyframes hold rather than blend.
constexpr PF_ParamFlags NI = PF_ParamFlag_CANNOT_INTERP;

// STD keeps a row to the host's standard control, DIS greys it out and INV hides it; CUSTOM asks
// for a drawn control whose area the host does not erase first.
constexpr PF_ParamUIFlags STD = PF_PUI_STD_CONTROL_ONLY;
constexpr PF_ParamUIFlags DIS = PF_PUI_DISABLED;
constexpr PF_ParamUIFlags INV = PF_PUI_INVISIBLE;
constexpr PF_ParamUIFlags CUSTOM = PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL;

// Names for float_slider's percent argument; fixed_slider always sets PERCENT itself.
constexpr bool PERCENT = true;
constexpr bool PLAIN = false;

// Every float slider asks for this curve tolerance, except the few that leave it to the host.
constexpr float kCurveTolerance = 0.05f;
// Zero is passed for Stroke Width, Cap Limit, Join Limit and the two flattening tolerances.
constexpr float kHostTolerance = 0.0f;
// The flattening tolerances' largest value, past which the renderer's advice never asks.
constexpr double kMostTolerance = renderer::kLargestFlatteningTolerance;

// "(-" is the host's separator line; it takes a choice number but cannot be picked.
constexpr const char* kWidthControlModes = "None (Constant Width)|(-|Start & End|Start Middle End|(-|Curve Graph";
// Choices count from one with the separator included: Individual Trims is choice 4, so the dashes
// list only appends choice 5 and the default 2 means Individual Paths in both.
constexpr const char* kScopes = "Multiple Paths|Individual Paths|(-|Individual Trims";
constexpr const char* kScopesWithDashes = "Multiple Paths|Individual Paths|(-|Individual Trims|Individual Dashes";
constexpr const char* kPenShapes = "Round (2D)|Flat (2D)|Sphere (3D)";
constexpr const char* kLineCaps = "Round Cap|Projecting Cap|Butt Cap";
// The full cap list without Butt Cap, so choices 1 and 2 name the same cap in both lists.
constexpr const char* kRoundPenLineCaps = "Round Cap|Projecting Cap";
constexpr const char* kLineJoins = "Miter Join|Round Join|Bevel Join";
// Color Mode defaults to 2, Gradient, and Color Space to 3, Oklab.
constexpr const char* kColorModes = "Solid|Gradient";
constexpr const char* kColorSpaces = "RGB|HSL|Oklab";
// Wrap Cycles is choice 3 and Mirror choice 4, because the separator takes 2; the default is 3.
constexpr const char* kGradientRepeatModes = "None|(-|Wrap Cycles|Mirror";
// Gamma Mode defaults to 1, Auto.
constexpr const char* kGammaModes = "Auto|Custom|Off";
constexpr const char* kTrimMultiplePaths = "Simultaneously|Individually";
// None is choice 4, after Alpha 1, Luma 2 and the separator 3, and Input Mask defaults to it.
constexpr const char* kInputMasks = "Alpha|Luma|(-|None";

// Fills the fields every kind shares on a value-initialised ParamRow, so a group row, for one,
// keeps default ranges, precision, text and colour.
constexpr ParamRow row(ParamIndex index, A_long id, PF_ParamType type, const char* name, PF_ParamFlags flags,
                       PF_ParamUIFlags ui) {
    ParamRow r{};
    r.index = index;
    r.disk_id = id;
    r.type = type;
    r.name = name;
    r.flags = flags;
    r.ui_flags = ui;
    return r;
}

// Flags and UI flags default to none; the hidden and the two deprecated inner groups pass DIS and
// hold no rows, each start followed directly by its end.
constexpr ParamRow group_start(ParamIndex index, A_long id, const char* name, PF_ParamFlags flags = 0,
                               PF_ParamUIFlags ui = 0) {
    return row(index, id, PF_Param_GROUP_START, name, flags, ui);
}

// Ends carry an empty name and no flags, and every start in the table needs one, inner groups
// closed first, as Transform closes inside Repeater and Graph UI inside Debug.
constexpr ParamRow group_end(ParamIndex index, A_long id) { return row(index, id, PF_Param_GROUP_END, "", 0, 0); }

// Width and height give the pixel area the control draws in; the caller picks the flags, but the
// UI flags are always CUSTOM. NO_DATA rows, the title and Gradient Presets, store no value and
// exist for that area.
constexpr ParamRow custom_control(ParamIndex index, A_long id, PF_ParamType type, const char* name,
                                  PF_ParamFlags flags, A_short width, A_short height) {
    ParamRow r = row(index, id, type, name, flags, CUSTOM);
    r.ui_width = width;
    r.ui_height = height;
    return r;
}

// Buttons are always supervised, so a press reaches the user-changed command; text is the caption
// on the button and name the row's label, empty unless given.
constexpr ParamRow button(ParamIndex index, A_long id, const char* text, const char* name = "") {
    ParamRow r = row(index, id, PF_Param_BUTTON, name, S, 0);
    r.text = text;
    return r;
}

// The valid range bounds any value entered, and the slider range only the slider's travel: Stroke
// Width accepts up to 3000 but its slider stops at 100, and Scale X reaches negatives only by
// typing.
constexpr ParamRow ranged(ParamIndex index, A_long id, PF_ParamType type, const char* name, PF_ParamFlags flags,
                          PF_ParamUIFlags ui, double valid_min, double valid_max, double slider_min,
                          double slider_max, double dephault) {
    ParamRow r = row(index, id, type, name, flags, ui);
    r.valid_min = valid_min;
    r.valid_max = valid_max;
    r.slider_min = slider_min;
    r.slider_max = slider_max;
    r.dephault = dephault;
    return r;
}

// Float sliders take no UI flags, and precision is the number of decimals shown. Scene Scale, for
// one, shows one decimal as a percentage, accepts 1 to 10000 and slides over 10 to 500.
constexpr ParamRow float_slider(ParamIndex index, A_long id, const char* name, PF_ParamFlags flags,
                                double valid_min, double valid_max, double slider_min, double slider_max,
                                double dephault, A_short precision, bool percent,
                                float tolerance = kCurveTolerance) {
    ParamRow r = ranged(index, id, PF_Param_FLOAT_SLIDER, name, flags, 0, valid_min, valid_max, slider_min,
                        slider_max, dephault);
    r.precision = precision;
    r.percent = percent;
    r.curve_tolerance = tolerance;
    return r;
}

// Shown as whole-number percentages. The UI flags pass through, so the width-graph point rows
// start with STD | DIS while the gradient point rows pass 0.
constexpr ParamRow fixed_slider(ParamIndex index, A_long id, const char* name, PF_ParamFlags flags,
                                PF_ParamUIFlags ui, double valid_min, double valid_max, double slider_min,
                                double slider_max, double dephault) {
    ParamRow r = ranged(index, id, PF_Param_FIX_SLIDER, name, flags, ui, valid_min, valid_max, slider_min,
                        slider_max, dephault);
    r.precision = 0;
    r.percent = PERCENT;
    return r;
}

// Integer sliders carry no precision or percent setting. Total Copies, for one, accepts 1 to
// kMaxTotalCopies and defaults to 3 on a 1 to 5 slider.
constexpr ParamRow slider(ParamIndex index, A_long id, const char* name, PF_ParamFlags flags, PF_ParamUIFlags ui,
                          double valid_min, double valid_max, double slider_min, double slider_max,
                          double dephault) {
    return ranged(index, id, PF_Param_SLIDER, name, flags, ui, valid_min, valid_max, slider_min, slider_max,
                  dephault);
}

// The default is in degrees; angles take no range and no UI flags.
constexpr ParamRow angle(ParamIndex index, A_long id, const char* name, PF_ParamFlags flags, double degrees) {
    ParamRow r = row(index, id, PF_Param_ANGLE, name, flags, 0);
    r.dephault = degrees;
    return r;
}

// dephault holds 1 or 0, and label is the text beside the box. Rows such as Use All Masks leave
// name empty, while Trim Order names only the first of its three stacked boxes.
constexpr ParamRow checkbox(ParamIndex index, A_long id, const char* name, PF_ParamFlags flags, PF_ParamUIFlags ui,
                            bool on, const char* label = "") {
    ParamRow r = row(index, id, PF_Param_CHECKBOX, name, flags, ui);
    r.dephault = on ? 1 : 0;
    r.text = label;
    return r;
}

// dephault is a choice number counting from one with separators included, and num_choices must
// match the entries in choices: Width Control Mode counts six, two of them separators.
constexpr ParamRow popup(ParamIndex index, A_long id, const char* name, PF_ParamFlags flags, PF_ParamUIFlags ui,
                         A_short dephault, A_short num_choices, const char* choices) {
    ParamRow r = row(index, id, PF_Param_POPUP, name, flags, ui);
    r.dephault = dephault;
    r.num_choices = num_choices;
    r.text = choices;
    return r;
}

// PF_Pixel8 takes alpha first, so every colour default is fully opaque; both colour rows default
// to grey 128, 128, 128.
constexpr ParamRow color(ParamIndex index, A_long id, const char* name, uint8_t red, uint8_t green, uint8_t blue) {
    ParamRow r = row(index, id, PF_Param_COLOR, name, 0, 0);
    r.color = PF_Pixel8{255, red, green, blue};
    return r;
}

// The default position is in percent, x in dephault and y in dephault_y; Anchor Point starts at
// 50, 50.
constexpr ParamRow point(ParamIndex index, A_long id, const char* name, double x_percent, double y_percent) {
    ParamRow r = row(index, id, PF_Param_POINT, name, 0, 0);
    r.dephault = x_percent;
    r.dephault_y = y_percent;
    return r;
}

// dephault carries the mask argument, and the Mask row passes 1.
constexpr ParamRow path(ParamIndex index, A_long id, const char* name, A_long mask) {
    ParamRow r = row(index, id, PF_Param_PATH, name, 0, 0);
    r.dephault = mask;
    return r;
}

// Layer rows start with no layer chosen.
constexpr ParamRow layer(ParamIndex index, A_long id, const char* name) {
    ParamRow r = row(index, id, PF_Param_LAYER, name, 0, 0);
    r.dephault = PF_LayerDefault_NONE;
    return r;
}

}  // namespace

// clang-format off
constexpr std::array<ParamRow, kParamRowCount> kParamTable = {{
    group_start(PARAM_ABOUT_GROUP_START, 142, "About & Support", C),
    custom_control(PARAM_TITLE, 158, PF_Param_NO_DATA, nullptr, 0, 292, 82),
    button(PARAM_PRODUCT_PAGE, 143, "Product Page", nullptr),
    button(PARAM_FREE_PLUGINS, 144, "Free Plugins", nullptr),
    button(PARAM_GET_SUPPORT, 145, "Get Support"),
    group_start(PARAM_GPU_ADAPTER_GROUP_START, 146, nullptr, C),
    group_end(PARAM_GPU_ADAPTER_GROUP_END, 147),
    group_start(PARAM_ERROR_LOGGING_GROUP_START, 137, "Error Logging", C),
    button(PARAM_OPEN_ERROR_LOG, 138, "Open Error Log"),
    button(PARAM_OPEN_LOG_DIRECTORY, 139, "Open Log Directory"),
    button(PARAM_CREATE_TEST_ERROR, 140, "Create Test Error"),
    group_end(PARAM_ERROR_LOGGING_GROUP_END, 141),
    group_start(PARAM_HIDDEN_GROUP_START, 148, "", 0, DIS),
    group_end(PARAM_HIDDEN_GROUP_END, 149),
    group_end(PARAM_ABOUT_GROUP_END, 150),
    float_slider(PARAM_STROKE_WIDTH, 2, "Stroke Width", 0, 0, 3000, 0, 100, 100, 1, PLAIN, kHostTolerance),
    float_slider(PARAM_SCENE_SCALE, 152, "Scene Scale", 0, 1, 10000, 10, 500, 100, 1, PERCENT),
    group_start(PARAM_WIDTH_MODE_GROUP_START, 29, "Width Mode"),
    popup(PARAM_WIDTH_CONTROL_MODE, 30, "Width Control Mode", S | NI, 0, 1, 6, kWidthControlModes),
    float_slider(PARAM_MULTIPLIER_START, 31, "Multiplier Start", C, 0, 100, 0, 100, 100, 2, PERCENT),
    float_slider(PARAM_MULTIPLIER_MIDDLE, 32, "Multiplier Middle", C, 0, 100, 0, 100, 50, 2, PERCENT),
    float_slider(PARAM_MULTIPLIER_END, 33, "Multiplier End", C, 0, 100, 0, 100, 0, 2, PERCENT),
    float_slider(PARAM_WIDTH_EASING, 34, "Width Easing", C, 0, 100, 0, 100, 50, 2, PERCENT),
    custom_control(PARAM_ZARNICNESS_GRAPH, 11, PF_Param_ARBITRARY_DATA, "Zarnicness Graph", C, 350, 150),
    slider(PARAM_GRAPH_PT_SELECT, 12, "Graph Pt Select", S | NT, STD | DIS, -1, 2048, 0, 10, -1),
    fixed_slider(PARAM_GRAPH_POINT_LOCATION, 13, "Point Location", C | S | NT, STD | DIS, 0, 100, 0, 100, 0),
    fixed_slider(PARAM_GRAPH_POINT_VALUE, 160, "Point Value", C | S | NT, STD | DIS, 0, 100, 0, 100, 100),
    popup(PARAM_WIDTH_SCOPE, 63, "Width Scope", S, 0, 2, 4, kScopes),
    popup(PARAM_WIDTH_SCOPE_DASHES, 69, "Width Scope", S, 0, 2, 5, kScopesWithDashes),
    button(PARAM_RESET_WIDTH, 35, "Reset Width"),
    group_end(PARAM_WIDTH_MODE_GROUP_END, 36),
    group_start(PARAM_PEN_STYLE_GROUP_START, 71, "Pen Style"),
    popup(PARAM_PEN_SHAPE, 17, "Pen Shape", S, 0, 1, 3, kPenShapes),
    popup(PARAM_LINE_CAP, 24, "Line Cap", 0, 0, 1, 3, kLineCaps),
    popup(PARAM_LINE_CAP_ROUND_PEN, 62, "Line Cap", 0, 0, 1, 2, kRoundPenLineCaps),
    float_slider(PARAM_CAP_LIMIT, 25, "Cap Limit", C, 1, 100000, 1, 10, 2, 1, PLAIN, kHostTolerance),
    popup(PARAM_LINE_JOIN, 26, "Line Join", 0, 0, 1, 3, kLineJoins),
    float_slider(PARAM_JOIN_LIMIT, 27, "Join Limit", C, 1, 100000, 1, 10, 4, 1, PLAIN, kHostTolerance),
    button(PARAM_RESET_PEN_STYLE, 72, "Reset Pen Style"),
    group_end(PARAM_PEN_STYLE_GROUP_END, 73),
    group_start(PARAM_PATH_SOURCE_GROUP_START, 99, "Path Source", C),
    path(PARAM_MASK, 1, "Mask", 1),
    checkbox(PARAM_USE_ALL_MASKS, 56, "", 0, 0, true, "Use All Masks"),
    layer(PARAM_PARENT_LAYER, 128, "Parent Layer"),
    point(PARAM_ANCHOR_POINT, 129, "Anchor Point", 50, 50),
    button(PARAM_CREATE_NULL, 133, "Create Null"),
    checkbox(PARAM_REVERSE_PATH_DIRECTION, 153, "", 0, 0, false, "Reverse Path Direction"),
    checkbox(PARAM_USE_LIGHT_MOTION_PATHS, 98, "Pen Shape Sphere (3D)", 0, 0, false, "Use Light Motion Paths"),
    checkbox(PARAM_FILTER_LIGHTS_BY_NAME, 134, "", S, 0, false, "Filter Lights by Name"),
    button(PARAM_SET_LIGHT_NAME_PREFIX, 135, "Set Light Name Prefix"),
    custom_control(PARAM_LIGHT_NAME_PREFIX, 136, PF_Param_ARBITRARY_DATA, "Light Name Prefix", C | NT, 350, 20),
    group_end(PARAM_PATH_SOURCE_GROUP_END, 100),
    group_start(PARAM_COLOR_OPACITY_GROUP_START, 37, "Color & Opacity", C),
    popup(PARAM_COLOR_MODE, 38, "Color Mode", S | NI, 0, 2, 2, kColorModes),
    float_slider(PARAM_MASTER_OPACITY, 111, "Master Opacity", C, 0, 100, 0, 100, 100, 2, PERCENT),
    custom_control(PARAM_COLOR_GRADIENT, 39, PF_Param_ARBITRARY_DATA, "Color Gradient", 0, 350, 102),
    slider(PARAM_GRADIENT_PT_SELECT, 40, "Gradient Pt Select", S | NT, DIS | INV, -1, 2048, 0, 10, -1),
    fixed_slider(PARAM_GRADIENT_POINT_LOCATION, 41, "Point Location", C | S | NT, 0, 0, 100, 0, 100, 0),
    fixed_slider(PARAM_GRADIENT_POINT_OPACITY, 87, "Point Opacity", C | S | NT, 0, 0, 100, 0, 100, 100),
    popup(PARAM_COLOR_SPACE, 86, "Color Space", 0, INV, 3, 3, kColorSpaces),
    custom_control(PARAM_GRADIENT_PRESETS, 85, PF_Param_NO_DATA, "Gradient Presets", C, 350, 410),
    float_slider(PARAM_GRADIENT_BLENDING, 78, "Gradient Blending", C, 0, 100, 0, 100, 100, 2, PERCENT),
    float_slider(PARAM_GRADIENT_REPEAT, 88, "Gradient Repeat", C, 1, 1000, 1, 10, 1, 1, PLAIN),
    angle(PARAM_HUE_SHIFT, 151, "Hue Shift", C, 0),
    angle(PARAM_GRADIENT_CYCLE, 57, "Gradient Cycle", C, 0),
    popup(PARAM_GRADIENT_REPEAT_MODE, 90, "Gradient Repeat Mode", 0, 0, 3, 4, kGradientRepeatModes),
    popup(PARAM_GRADIENT_SCOPE, 64, "Gradient Scope", S, 0, 2, 4, kScopes),
    popup(PARAM_GRADIENT_SCOPE_DASHES, 70, "Gradient Scope", S, 0, 2, 5, kScopesWithDashes),
    color(PARAM_SOLID_COLOR, 44, "Solid Color", 128, 128, 128),
    button(PARAM_RESET_COLOR, 45, "Reset Color"),
    group_end(PARAM_COLOR_OPACITY_GROUP_END, 46),
    group_start(PARAM_GAMMA_GROUP_START, 79, "Gamma", C),
    popup(PARAM_GAMMA_MODE, 80, "Gamma Mode", S | NI, 0, 1, 3, kGammaModes),
    float_slider(PARAM_GAMMA_FACTOR, 81, "Gamma Factor", C, 0.1, 5, 0.1, 5, 1, 2, PLAIN),
    button(PARAM_GAMMA_INFO, 82, "Gamma Info"),
    button(PARAM_RESET_GAMMA, 83, "Reset Gamma"),
    group_end(PARAM_GAMMA_GROUP_END, 84),
    group_start(PARAM_TRIM_PATHS_GROUP_START, 47, "Trim Paths", C),
    float_slider(PARAM_TRIM_START, 48, "Trim Start", C, 0, 100, 0, 100, 0, 2, PERCENT),
    float_slider(PARAM_TRIM_END, 49, "Trim End", C, 0, 100, 0, 100, 100, 2, PERCENT),
    angle(PARAM_TRIM_OFFSET, 50, "Trim Offset", 0, 0),
    popup(PARAM_TRIM_MULTIPLE_PATHS, 65, "Trim Multiple Paths", 0, 0, 1, 2, kTrimMultiplePaths),
    float_slider(PARAM_TRIM_TIME_OFFSET, 66, "Trim Time Offset (sec)", C, -1000, 1000, -2, 2, -0.04, 3, PLAIN),
    checkbox(PARAM_TRIM_ORDER_REVERSE, 74, "Trim Order", 0, 0, false, "Reverse"),
    checkbox(PARAM_TRIM_ORDER_INCREMENT, 75, "", 0, 0, false, "Increment"),
    checkbox(PARAM_TRIM_ORDER_RANDOMIZE, 76, "", 0, 0, false, "Randomize"),
    slider(PARAM_RANDOM_SEED, 77, "Random Seed", 0, 0, 0, 9999, 0, 10, 9999),
    button(PARAM_RESET_TRIM_PATHS, 51, "Reset Trim Paths"),
    group_end(PARAM_TRIM_PATHS_GROUP_END, 52),
    group_start(PARAM_DASHES_GROUP_START, 53, "Dashes", C),
    checkbox(PARAM_ENABLE_DASHES, 68, "Enable Dashes", 0, 0, false),
    float_slider(PARAM_DASH, 58, "Dash", C, 0, 10000, 0, 100, 50, 2, PLAIN),
    float_slider(PARAM_GAP, 59, "Gap", C, 0, 10000, 0, 100, 200, 2, PLAIN),
    float_slider(PARAM_DASH_OFFSET, 60, "Dash Offset", C, -10000, 10000, -100, 100, 0, 2, PLAIN),
    float_slider(PARAM_DASH_MULTIPLIER, 159, "Dash Multiplier", C, 0, 10000, 50, 200, 100, 2, PERCENT),
    button(PARAM_RESET_DASHES, 54, "Reset Dashes"),
    group_end(PARAM_DASHES_GROUP_END, 55),
    group_start(PARAM_REPEATER_GROUP_START, 91, "Repeater", C),
    checkbox(PARAM_ENABLE_REPEATER, 92, "Enable Repeater", S, 0, false),
    slider(PARAM_TOTAL_COPIES, 93, "Total Copies", C, 0, 1, kMaxTotalCopies, 1, 5, 3),
    float_slider(PARAM_PATH_OFFSET_INTERVAL, 94, "Path Offset Interval (sec)", C, -1000, 1000, -2, 2, 0, 3, PLAIN),
    float_slider(PARAM_REPEATER_WIDTH_PERCENT, 105, "Width %", C, 0, 500, 0, 50, 100, 1, PERCENT),
    float_slider(PARAM_REPEATER_WIDTH_OFFSET, 106, "Width +/-", C, -500, 500, -20, 20, 0, 1, PLAIN),
    float_slider(PARAM_REPEATER_OPACITY_PERCENT, 107, "Opacity %", C, 0, 100, 90, 100, 100, 1, PERCENT),
    angle(PARAM_REPEATER_HUE_SHIFT, 108, "Hue Shift", C, 0),
    angle(PARAM_REPEATER_GRADIENT_CYCLE, 130, "Gradient Cycle", C, 0),
    button(PARAM_RESET_STYLE, 124, "Reset Style"),
    group_start(PARAM_TRANSFORM_GROUP_START, 112, "Transform", C),
    float_slider(PARAM_POSITION_X, 113, "Position X", C, -10000, 10000, -1000, 1000, 0, 1, PLAIN),
    float_slider(PARAM_POSITION_Y, 114, "Position Y", C, -10000, 10000, -1000, 1000, 0, 1, PLAIN),
    float_slider(PARAM_POSITION_Z, 115, "Position Z", C, -10000, 10000, -1000, 1000, 0, 1, PLAIN),
    angle(PARAM_ROTATION_X, 116, "Rotation X", C, 0),
    angle(PARAM_ROTATION_Y, 117, "Rotation Y", C, 0),
    angle(PARAM_ROTATION_Z, 118, "Rotation Z", C, 0),
    float_slider(PARAM_SCALE_X, 119, "Scale X", C, -5000, 5000, 0, 200, 100, 1, PERCENT),
    float_slider(PARAM_SCALE_Y, 120, "Scale Y", C, -5000, 5000, 0, 200, 100, 1, PERCENT),
    float_slider(PARAM_SCALE_Z, 121, "Scale Z", C, -5000, 5000, 0, 200, 100, 1, PERCENT),
    float_slider(PARAM_ORIGIN_X, 126, "Origin X", C, -10000, 10000, -1000, 1000, 0, 1, PLAIN),
    float_slider(PARAM_ORIGIN_Y, 127, "Origin Y", C, -10000, 10000, -1000, 1000, 0, 1, PLAIN),
    float_slider(PARAM_ORIGIN_Z, 123, "Origin Z", C, -10000, 10000, -1000, 1000, 0, 1, PLAIN),
    button(PARAM_RESET_TRANSFORM, 125, "Reset Transform"),
    group_end(PARAM_TRANSFORM_GROUP_END, 122),
    button(PARAM_RESET_REPEATER, 109, "Reset Repeater"),
    group_end(PARAM_REPEATER_GROUP_END, 95),
    group_start(PARAM_COMPOSITING_GROUP_START, 101, "Compositing", C),
    checkbox(PARAM_REVERSE_DRAW_ORDER, 96, "", 0, 0, false, "Reverse Draw Order"),
    popup(PARAM_INPUT_MASK, 102, "Input Mask", 0, 0, 4, 4, kInputMasks),
    checkbox(PARAM_INVERT_MASK, 103, "", 0, 0, false, "Invert Mask"),
    button(PARAM_RESET_COMPOSITING, 110, "Reset Compositing"),
    group_end(PARAM_COMPOSITING_GROUP_END, 104),
    group_start(PARAM_DEBUG_GROUP_START, 4, "Debug", C),
    checkbox(PARAM_SENTINEL_INIT, 61, "Sentinel Init", NT, 0, false),
    float_slider(PARAM_PATH_FLATTENING_TOLERANCE, 3, "Path Flattening Tolerance", 0, 0.01, kMostTolerance, 0.01,
                 kMostTolerance, 0.1, 1, PLAIN, kHostTolerance),
    float_slider(PARAM_WIDTH_FLATTENING_TOLERANCE, 23, "Width Flattening Tolerance", 0, 0.01, kMostTolerance, 0.001,
                 kMostTolerance, 0.01, 1, PLAIN, kHostTolerance),
    group_start(PARAM_GRAPH_UI_GROUP_START, 18, "Graph UI"),
    slider(PARAM_UI_PADDING, 14, "UI Padding", 0, 0, 0, 1000, 0, 10, 8),
    slider(PARAM_TANGENT_PADDING_XY, 19, "Tangent Padding XY", 0, 0, 0, 1000, 0, 10, 7),
    slider(PARAM_BUTTON_PADDING_X, 20, "Button Padding X", 0, 0, 0, 1000, 0, 10, 5),
    point(PARAM_BUTTON_ORIGIN, 21, "Button Origin", 0, 0),
    checkbox(PARAM_DRAW_POINT_INSERTION, 28, "Draw Point Insertion", 0, DIS | INV, true),
    checkbox(PARAM_CONSTRAIN_POINTS, 16, "Constrain Points", 0, 0, true),
    button(PARAM_RESET_GRAPH, 15, "Reset Graph"),
    group_end(PARAM_GRAPH_UI_GROUP_END, 22),
    color(PARAM_DEBUG_COLOR, 5, "Color", 128, 128, 128),
    float_slider(PARAM_DEBUG_LEFT, 6, "Left", C, -1000, 1000, 0, 5, 0, 2, PLAIN),
    float_slider(PARAM_DEBUG_TOP, 7, "Top", C, -1000, 1000, 0, 5, 0, 2, PLAIN),
    float_slider(PARAM_DEBUG_RIGHT, 8, "Right", C, -1000, 1000, 0, 5, 0, 2, PLAIN),
    float_slider(PARAM_DEBUG_BOTTOM, 9, "Bottom", C, -1000, 1000, 0, 5, 0, 2, PLAIN),
    group_end(PARAM_DEBUG_GROUP_END, 10),
    group_start(PARAM_DEPRECATED_GROUP_START, 131, "Deprecated", C),
    layer(PARAM_MOTION_PATH_SOURCE, 97, "Motion Path Source"),
    checkbox(PARAM_LINEAR_BLENDING, 42, "", NT, 0, true, "Linear Blending"),
    checkbox(PARAM_INTERPOLATE, 43, "", NT, 0, true, "Interpolate"),
    checkbox(PARAM_WRAP_CYCLES, 67, "", NT, 0, true, "Wrap Cycles"),
    checkbox(PARAM_MIRROR_GRADIENT, 89, "", NT, 0, false, "Mirror Gradient"),
    group_start(PARAM_USING_COMP_CENTER_GROUP_START, 154, "Using Comp Center", 0, DIS),
    group_end(PARAM_USING_COMP_CENTER_GROUP_END, 155),
    group_start(PARAM_XY_OFFSET_GROUP_START, 156, "+ X/Y Offset", 0, DIS),
    group_end(PARAM_XY_OFFSET_GROUP_END, 157),
    group_end(PARAM_DEPRECATED_GROUP_END, 132),
}};
// clang-format on

// The table's order is the parameters' indices: a row out of place would shift every
// saved value onto another parameter.
static_assert([] {
    // Row i must carry index i + 1, so the first row is index 1. A dropped row fails as well,
    // because later rows shift and the array's unfilled tail is value-initialised.
    for (int i = 0; i < kParamRowCount; ++i)
        if (kParamTable[static_cast<std::size_t>(i)].index != i + 1) return false;
    // Reached only when every row matched; a mismatch returns false and stops compilation.
    return true;
}());
