// The mouse point the panel's editors share in the sequence data (the first two words of
// `EditorMouseState`): the last point a hover or drag over one of them reported. The
// owner keeps the block locked while it lives, so every way out of a handler unlocks it.
#pragma once

#include <cstdint>
#include <optional>

#include "host_effect.h"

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
    int32_t* words_ = nullptr;
};
