// The custom editors' mouse, kept between UI events: the sequence data's words, and the four
// words the host hands back with every drag event of a click, each under the name of what it
// holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host_custom_ui.h"
#include "host_effect.h"

// The sequence data of one effect instance: six signed 32-bit words, zero when made. The
// render commands never read it.
struct EditorMouseState {
    int32_t values[6];

    // Words 0 and 1, the last mouse point. The gradient editor and the preset picker keep it
    // in panel pixels, the width-graph editor relative to its graph area; the last writer wins.
    int32_t& point_x() { return values[0]; }
    int32_t& point_y() { return values[1]; }
    // Words 2, 3 and 5, the width-graph editor's: the mouse in panel pixels and its modifier
    // flags. Word 4 is not used.
    int32_t& panel_x() { return values[2]; }
    int32_t& panel_y() { return values[3]; }
    int32_t& modifiers() { return values[5]; }
    int32_t panel_x() const { return values[2]; }
    int32_t panel_y() const { return values[3]; }
    int32_t modifiers() const { return values[5]; }
};
static_assert(sizeof(EditorMouseState) == 24);
static_assert(offsetof(EditorMouseState, values) == 0);

// The mouse point of the sequence data (`point_x`, `point_y`), locked for as long as this
// lives, so every way out of a handler unlocks it.
class EditorMouse {
public:
    explicit EditorMouse(PF_InData* in_data);
    ~EditorMouse();
    EditorMouse(const EditorMouse&) = delete;
    EditorMouse& operator=(const EditorMouse&) = delete;

    // The stored point; none when there is no sequence data or it cannot be locked.
    std::optional<PF_Point> point() const;
    void store(PF_Point point);

private:
    PF_InData* in_data_;
    // Only its first two words are read or written: a block that holds just those will do.
    EditorMouseState* state_ = nullptr;
};

// The click's continuation words as the gradient editor uses them.
class GradientDragWords {
public:
    explicit GradientDragWords(PF_DoClickEventInfo& click) : words_(click.continue_refcon) {}
    // The last mouse point, whole panel pixels.
    intptr_t& last_x() { return words_[0]; }
    intptr_t& last_y() { return words_[1]; }
    // The stop being dragged, -1 for none.
    intptr_t& stop() { return words_[2]; }
    // 0: cleared at every click and after a deletion, not otherwise used.
    intptr_t& cleared() { return words_[3]; }

private:
    intptr_t* words_;
};

// The click's continuation words as the width-graph editor uses them. Word 2 is not used.
class GraphDragWords {
public:
    explicit GraphDragWords(PF_DoClickEventInfo& click) : words_(click.continue_refcon) {}
    // The panel point the next drag step's motion is measured from.
    intptr_t& reference_x() { return words_[0]; }
    intptr_t& reference_y() { return words_[1]; }
    // What the drag moves (the graph editor's DRAG_* values).
    intptr_t& target() { return words_[3]; }

private:
    intptr_t* words_;
};
