#include "EditorMouse.hpp"

namespace {

// The point's two words, all of the block that is read or written.
constexpr uint64_t kPointBytes = 2 * sizeof(int32_t);

}  // namespace

EditorMouse::EditorMouse(PF_InData* in_data) : in_data_(in_data) {
    if (!in_data_ || !in_data_->sequence_data || !in_data_->utils || !in_data_->utils->host_lock_handle ||
        !in_data_->utils->host_unlock_handle)
        return;
    PF_Handle seq = in_data_->sequence_data;
    state_ = static_cast<EditorMouseState*>(in_data_->utils->host_lock_handle(seq));
    // A block too short for the point is not ours to write into.
    if (state_ && in_data_->utils->host_get_handle_size && in_data_->utils->host_get_handle_size(seq) < kPointBytes) {
        in_data_->utils->host_unlock_handle(seq);
        state_ = nullptr;
    }
}

EditorMouse::~EditorMouse() {
    if (state_) in_data_->utils->host_unlock_handle(in_data_->sequence_data);
}

std::optional<PF_Point> EditorMouse::point() const {
    if (!state_) return std::nullopt;
    return PF_Point{state_->point_x(), state_->point_y()};
}

void EditorMouse::store(PF_Point point) {
    if (!state_) return;
    state_->point_x() = point.h;
    state_->point_y() = point.v;
}
