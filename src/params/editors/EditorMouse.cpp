#include "EditorMouse.hpp"

namespace {

constexpr uint64_t kPointBytes = 2 * sizeof(int32_t);

}  // namespace

EditorMouse::EditorMouse(PF_InData* in_data) : in_data_(in_data) {
    if (!in_data_ || !in_data_->sequence_data || !in_data_->utils || !in_data_->utils->host_lock_handle ||
        !in_data_->utils->host_unlock_handle)
        return;
    PF_Handle seq = in_data_->sequence_data;
    words_ = static_cast<int32_t*>(in_data_->utils->host_lock_handle(seq));
    // A block too short for the point is not ours to write into.
    if (words_ && in_data_->utils->host_get_handle_size && in_data_->utils->host_get_handle_size(seq) < kPointBytes) {
        in_data_->utils->host_unlock_handle(seq);
        words_ = nullptr;
    }
}

EditorMouse::~EditorMouse() {
    if (words_) in_data_->utils->host_unlock_handle(in_data_->sequence_data);
}

std::optional<PF_Point> EditorMouse::point() const {
    if (!words_) return std::nullopt;
    return PF_Point{words_[0], words_[1]};
}

void EditorMouse::store(PF_Point point) {
    if (!words_) return;
    words_[0] = point.h;
    words_[1] = point.v;
}
