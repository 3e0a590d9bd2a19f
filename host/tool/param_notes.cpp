/*
 * Holds the fixed texts that explain parameters in the generated reference, along with short notes
 * on particular values, each tied to parameter indices and to the name expected at each index.
 * Each list is built once, on the first call, and returned by reference. note_applies checks a
 * note against the effect's current definitions, so a parameter table whose indices have shifted
 * drops the note rather than printing it beside a different parameter. The reference prints a note
 * under the table of the group holding its first parameter.
 */
#include "param_notes.hpp"

#include <cstring>

#include "param_names.hpp"

namespace render_tool {

const std::vector<ParamNote>& param_notes() {
    // A function-local static: built on the first call, and lives to the end of the program, so
    // the references returned stay valid. In each entry the outer braces are the ParamNote, the
    // next pair its list of About, and the innermost pair one index and name. The order here is
    // the printing order within a table, not index order, so "Scene Scale" (17) prints after the
    // graph-point note (25 to 27) when both land in one table. Names such as "Point Location" or
    // "Gradient Cycle" may appear at several indices, because each entry is matched by index
    // first.
    static const std::vector<ParamNote> notes = {
        {{{16, "Stroke Width"}},
         "the stroke's full width across the path, in layer pixels at \"Scene Scale\" 100 %; the width modes "
         "of \"Width Mode\" scale it along the path. For the sphere pen, the thickness of its tube, in the "
         "units of its paths before the camera's perspective."},
        {{{25, "Graph Pt Select"}, {26, "Point Location"}, {27, "Point Value"}},
         "the panel's editing of one point of the width graph: which point is selected, and sliders that "
         "move it. In a file they change nothing: give the graph's points in \"Zarnicness Graph\"."},
        {{{17, "Scene Scale"}},
         "with the 2D pens the paths are scaled about the repeater's origin point (\"Origin X\", \"Origin Y\"; "
         "by default the layer's centre), and the widths and dash lengths with them; with the sphere pen the "
         "drawn picture is scaled about the layer's centre."},
        {{{33, "Pen Shape"}},
         "Round (2D) and Flat (2D) draw flat strokes; where paths overlap, a later path is drawn over an "
         "earlier one. Sphere (3D) draws each stroke as a tube in 3D, a ball as wide as the stroke swept "
         "along the path, seen through the composition's camera, with balls at its ends and corners (so "
         "\"Line Cap\" and \"Line Join\" do not apply). The tube is coloured along the path by the gradient "
         "or the solid colour, without lighting or shading, so it shows as a flat band of colour; where "
         "strokes overlap or cross, the nearer surface hides the farther one, without blending."},
        {{{36, "Cap Limit"}},
         "how far a cap may spread where the stroke's width changes towards its end, in half-widths from "
         "the path: a \"Projecting Cap\" side that would spread further is drawn straight (the flat pen) or "
         "the cap is left out (the round pen), and the flat pen's \"Round Cap\" becomes a plain half circle. "
         "At 1 the round pen draws no projecting cap at all."},
        {{{38, "Join Limit"}},
         "how far a corner's join may reach from the corner, in half-widths: a \"Miter Join\" whose tip "
         "would lie further is drawn as a bevel (at the default 4, corners sharper than about 29 degrees), and "
         "so is the flat pen's \"Round Join\" where a changing width takes its arc that far."},
        {{{42, "Mask"}},
         "with \"Use All Masks\" off, the id of the one mask of the layer that is stroked (by default the "
         "layer's first mask); 0 strokes none, and the frame is then the layer's own pixels. An id the "
         "layer lacks is refused when the file is read. With \"Use All Masks\" on \"Mask\" is not used. "
         "Masks are stroked only on layers other than shape and text layers (those stroke their shapes "
         "and outlines), and not by the sphere pen with \"Use Light Motion Paths\"."},
        {{{45, "Anchor Point"}},
         "with the sphere pen and a \"Parent Layer\", the point of the effect's layer that is placed at the "
         "parent layer's origin, so that the paths move with the parent: in layer pixels from the layer's "
         "top-left corner (the default, 50 %, 50 %, is its centre), unlike \"Origin X\" and \"Origin Y\", "
         "which are offsets from the centre. Not used otherwise."},
        {{{43, "Use All Masks"}},
         "on (the default): every mask of the layer is stroked, in the layer's order; off: only the one "
         "\"Mask\" names."},
        {{{48, "Pen Shape Sphere (3D)"}},
         "the panel shows this row as \"Pen Shape Sphere (3D)\" with the box labelled \"Use Light Motion "
         "Paths\", and a file may use either name. On, with \"Pen Shape\" 3 (Sphere (3D)), the strokes "
         "follow the motion paths of the composition's lights (the curves their position keyframes make, "
         "for the lights switched on and active at the frame's time) instead of the layer's masks, shapes "
         "or text; with the 2D pens it does nothing."},
        {{{49, "Filter Lights by Name"}},
         "with \"Use Light Motion Paths\", only the lights whose layer name starts with \"Light Name "
         "Prefix\" are followed."},
        {{{57, "Gradient Pt Select"}, {58, "Point Location"}, {59, "Point Opacity"}},
         "the panel's editing of one stop of the gradient: which stop is selected, and sliders that move it "
         "and set its opacity. In a file they change nothing: give the stops in \"Color Gradient\"."},
        {{{63, "Gradient Repeat"}},
         "how many times the gradient runs along the stroke. With \"Gradient Repeat Mode\" \"Wrap Cycles\" "
         "it starts again after each run; with \"Mirror\" one repeat is a there-and-back pair: the gradient "
         "runs forward over the first half of the repeat and backward over the second; with \"None\" it "
         "runs once, over the first 1 / \"Gradient Repeat\" of the stroke, and its last colour holds after "
         "that."},
        {{{65, "Gradient Cycle"}},
         "moves the gradient along the stroke, towards its end: one turn (360 degrees) moves it by one whole "
         "repeat (the stroke's length divided by \"Gradient Repeat\"), 90 degrees by a quarter of one; with "
         "\"Wrap Cycles\" and \"Mirror\" what moves past the end comes round again at the start."},
        {{{81, "Trim Offset"}},
         "moves the part that \"Trim Start\" and \"Trim End\" keep along the path, towards its end: one "
         "turn (360 degrees) moves it by the path's whole length, 90 degrees by a quarter; what passes the "
         "end comes round again at the start, on open paths too. With \"Individually\" the length is that "
         "of the paths joined."},
        {{{82, "Trim Multiple Paths"}},
         "Simultaneously: each path is trimmed by \"Trim Start\" and \"Trim End\" on its own, each read "
         "\"Trim Time Offset (sec)\" after the path before it. Individually: the paths are joined end to "
         "end, in their order as \"Trim Order\" (Reverse), \"Increment\" and \"Randomize\" change it, "
         "and one trim runs over the joined length: \"Trim End\" 50 % draws the first half of the total length, whole "
         "paths first."},
        {{{83, "Trim Time Offset (sec)"}},
         "with \"Simultaneously\", the path at place i of the order has its trim read i times this many "
         "seconds after the frame's time: the default -0.04 has each path follow 0.04 s behind the one "
         "before it while the trim is keyframed; a trim that does not change over time is not affected. "
         "So a keyed trim of several paths (a signature written on) is not finished at its last key: the "
         "path at place i reaches it i times 0.04 s later. Render that much past the last key, set 0, or "
         "choose \"Trim Multiple Paths\" Individually, which draws the paths one after another. Not used "
         "with \"Individually\"."},
        {{{92, "Dash"}},
         "the length of each dash along the path, in layer pixels, times \"Dash Multiplier\" and \"Scene "
         "Scale\"; 0, with a gap, draws nothing."},
        {{{93, "Gap"}}, "the length along the path between dashes, in the same units as \"Dash\"."},
        {{{94, "Dash Offset"}},
         "moves the dash pattern along the path by this length, in the same units as \"Dash\"; a positive "
         "offset moves the dashes towards the path's end."},
        {{{95, "Dash Multiplier"}}, "scales \"Dash\", \"Gap\" and \"Dash Offset\" together."},
        {{{100, "Total Copies"}},
         "copy 0 is the layer's own paths; each further copy k is the paths k times \"Path Offset Interval "
         "(sec)\" later, moved by k steps of the transform below. With 1 the only copy is copy 1, one "
         "interval later and one step on."},
        {{{102, "Width %"}, {103, "Width +/-"}},
         "copy k's width is \"Stroke Width\" times \"Width %\" to the power k, plus k times \"Width +/-\" "
         "(never less than 0), all scaled by \"Scene Scale\": the percent compounds from copy to copy."},
        {{{104, "Opacity %"}},
         "copy k's opacity is multiplied by \"Opacity %\" to the power k: at 50 % copy 1 has half, copy 2 a "
         "quarter; copy 0 keeps its own."},
        {{{105, "Hue Shift"}}, "copy k's colours are turned round the colour wheel by k times this angle."},
        {{{106, "Gradient Cycle"}},
         "copy k's gradient is cycled by k times this angle; one turn moves it on by one whole repeat."},
        {{{109, "Position X"}, {110, "Position Y"}, {111, "Position Z"}},
         "copy k is moved by k times this step, in layer pixels (with light motion paths, in the "
         "composition's units); only the sphere pen's copies move in depth."},
        {{{112, "Rotation X"}, {113, "Rotation Y"}, {114, "Rotation Z"}},
         "copy k is turned by k times these angles about the origin point."},
        {{{115, "Scale X"}, {116, "Scale Y"}, {117, "Scale Z"}},
         "copy k is scaled about the origin point by the percent to the power k: at 90 % each copy is 0.9 "
         "times the size of the one before."},
        {{{118, "Origin X"}, {119, "Origin Y"}, {120, "Origin Z"}},
         "the point the copies turn and scale about, and that \"Scene Scale\" scales the 2D pens' paths "
         "about: an offset in layer pixels from the layer's centre (with light motion paths, a point of the "
         "composition's 3D space), unlike \"Anchor Point\", which is in layer pixels from the layer's "
         "top-left corner."},
        {{{132, "Sentinel Init"}},
         "the panel's record that it has set the effect up once; in a file it changes nothing."},
        {{{133, "Path Flattening Tolerance"}},
         "how far, in pixels, the drawn outline may depart from the path's curves: larger draws coarser "
         "and sooner. A frame past its geometry budget raises it by itself, and says so."},
        {{{134, "Width Flattening Tolerance"}},
         "how far, in pixels, the stroke's width may depart from the curve of its width profile."},
        {{{136, "UI Padding"}, {137, "Tangent Padding XY"}, {138, "Button Padding X"}, {139, "Button Origin"},
          {140, "Draw Point Insertion"}, {141, "Constrain Points"}},
         "the layout and behaviour of the width graph's editor in the panel; in a file they change nothing."},
        {{{144, "Color"}, {145, "Left"}, {146, "Top"}, {147, "Right"}, {148, "Bottom"}},
         "not used by the effect: in a file they change nothing."},
        {{{151, "Motion Path Source"}, {152, "Linear Blending"}, {153, "Interpolate"}, {154, "Wrap Cycles"},
          {155, "Mirror Gradient"}},
         "not used by the effect: in a file they change nothing."},
    };
    // Every call returns the same object, so callers may keep the reference.
    return notes;
}

const std::vector<ParamNote>& value_notes() {
    // These texts go in the choices column of their parameter's row, which popups fill with their
    // choices instead. value_note only uses entries about a single parameter.
    static const std::vector<ParamNote> notes = {
        {{{100, "Total Copies"}},
         "1: copy 1 alone, one interval later and one step on; N of 2 or more: copies 0 to N - 1"},
    };
    // Same lifetime as param_notes: built once and shared.
    return notes;
}

// Every About must match; one stale index drops the whole note. A note with an empty about list
// passes, so callers that print must skip it themselves.
bool note_applies(const ParamNote& note, const std::vector<PF_ParamDef>& definitions) {
    for (const ParamNote::About& about : note.about) {
        // Index 0 is the input layer and never has a note. An index past the end means the effect
        // declares fewer parameters than the note expects.
        if (about.index < 1 || static_cast<size_t>(about.index) >= definitions.size()) return false;
        const PF_ParamDef& def = definitions[static_cast<size_t>(about.index)];
        // A checkbox can match by its label as well as by its declared name. The null check guards
        // a checkbox that has no label.
        const bool labelled = def.param_type == PF_Param_CHECKBOX && def.u.bd.nameptr &&
                              std::strcmp(def.u.bd.nameptr, about.name) == 0;
        // Either the declared name or the label may match, so an entry can use whichever of a
        // checkbox's two names it likes.
        if (declared_name(def) != about.name && !labelled) return false;
    }
    return true;
}

}  // namespace render_tool
