// The width-graph editor's tangent and utility buttons, "Add N", and the point insertion
// carried to every keyframe of the graph parameter.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "GraphEdit.hpp"
#include "GraphEditor.hpp"
#include "GraphKeyframes.hpp"
#include "ReturnMessage.hpp"
#include "host_memory.h"
#include "host_suite_scoper.h"
#include "host_utility.h"

using namespace graph_layout;

namespace {

constexpr AEGP_PluginID kPluginId = 0;
constexpr const char* kAddNScript = "prompt(\"Number of extra points to add (max 9):\", \"1\");";
constexpr const char* kAddNWithKeyframes = "Please remove all keyframes before using Create N Points";
constexpr int kMaxAddN = 9;
// More of an answer than any count needs is never read.
constexpr size_t kMaxAnswerBytes = 4096;

// One tangent operation on one graph. The delete refuses the end points, so that no graph,
// the keyframes' included (whose point counts may differ from the current value's), loses
// its start or end or drops below two points.
void apply_tangent(std::vector<ArbGraphPt>& points, int id, int index, const DRAWBOT_RectF32& area) {
    switch (id) {
        case TANGENT_MIRROR: TangentChangePtMirrorState(points, index, area.width, area.height); break;
        case TANGENT_STRAIGHT: TangentDisableHandles(points, index); break;
        case TANGENT_AUTO: TangentSetAuto(points, index); break;
        case TANGENT_DELETE: {
            const bool names_point = index >= 0 && static_cast<size_t>(index) < points.size();
            const bool inner = index > 0 && static_cast<size_t>(index) + 1 < points.size();
            if (!names_point || inner) TangentDeletePt(points, index);
            break;
        }
        default: break;
    }
}

// A memory handle of the host's, freed when it goes.
class HostText {
public:
    explicit HostText(const AEGP_MemorySuite1* memory) : memory_(memory) {}
    ~HostText() {
        if (handle && memory_) memory_->AEGP_FreeMemHandle(handle);
    }
    HostText(const HostText&) = delete;
    HostText& operator=(const HostText&) = delete;
    AEGP_MemHandle handle = nullptr;

    // The text up to its first NUL, bounded by the handle's size and kMaxAnswerBytes.
    std::string read() const {
        std::string text;
        if (!handle || !memory_) return text;
        AEGP_MemSize size = 0;
        if (memory_->AEGP_GetMemHandleSize(handle, &size)) return text;
        void* bytes = nullptr;
        if (memory_->AEGP_LockMemHandle(handle, &bytes)) return text;
        if (bytes) {
            const size_t n = std::min<size_t>(size, kMaxAnswerBytes);
            const char* p = static_cast<const char*>(bytes);
            text.assign(p, strnlen(p, n));
        }
        memory_->AEGP_UnlockMemHandle(handle);
        return text;
    }

private:
    const AEGP_MemorySuite1* memory_;
};

// The segment whose straight chord is longest, the first of equal ones; -1 without one.
int longest_chord(const std::vector<ArbGraphPt>& points) {
    int best = -1;
    double best_length = -1.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double dx = points[i + 1].vertex.x - points[i].vertex.x;
        const double dy = points[i + 1].vertex.y - points[i].vertex.y;
        const double length = dx * dx + dy * dy;
        if (length > best_length) {
            best_length = length;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace

int GraphAddCountFromAnswer(const char* text, size_t length, size_t current_points) {
    if (!text) return 0;
    size_t i = 0;
    while (i < length && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= length || !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    // Accumulated with a stop just past the 32-bit range, so no text can overflow it.
    constexpr long long kLimit = 2147483648LL;
    long long value = 0;
    for (; i < length && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) return 0;
    }
    if (!negative && value == kLimit) return 0;
    if (negative) return 0;  // clamped to nothing
    const long long room = std::max<long long>(0, kMaxPointsForInsert - static_cast<long long>(current_points));
    return static_cast<int>(std::min<long long>({value, kMaxAddN, room}));
}

PF_Err JuceGraphParameter::ProcTangentButton(std::vector<ArbGraphPt>& points, int id, int& selected,
                                             const DRAWBOT_RectF32& area) {
    PF_Err err = PF_Err_NONE;
    {
        AEGP_SuiteHandler suites(in_data_->pica_basicP);
        GraphKeyframes keys(in_data_, suites, graph_index_);
        const int index = selected;
        err = keys.for_each([&](std::vector<ArbGraphPt>& key) { apply_tangent(key, id, index, area); });
    }
    apply_tangent(points, id, selected, area);
    if (id == TANGENT_DELETE) selected = -1;
    return err;
}

PF_Err JuceGraphParameter::ProcUtilityButton(std::vector<ArbGraphPt>& points, int id, int& selected, bool& changed) {
    PF_Err err = PF_Err_NONE;
    {
        AEGP_SuiteHandler suites(in_data_->pica_basicP);
        GraphKeyframes keys(in_data_, suites, graph_index_);
        if (id == UTILITY_ADD_N && keys.count() > 0) {
            // Only the words: the host is not asked to show them as an error.
            set_return_message(out_data_, kAddNWithKeyframes);
            return PF_Err_NONE;
        }
        err = keys.for_each([&](std::vector<ArbGraphPt>& key) {
            int key_selected = selected;
            DelegateUtilityFunction(key, id, key_selected);
        });
    }
    DelegateUtilityFunction(points, id, selected);
    changed = true;
    return err;
}

void JuceGraphParameter::DelegateUtilityFunction(std::vector<ArbGraphPt>& points, int id, int& selected) {
    switch (id) {
        case UTILITY_RESET: UtilityReset(points); selected = -1; break;
        case UTILITY_ADD_N: UtilityCreateN(points); break;
        case UTILITY_FLIP_X: UtilityFlipX(points); selected = -1; break;
        case UTILITY_FLIP_Y: UtilityFlipY(points); selected = -1; break;
        case UTILITY_DISTR_X: UtilityDistX(points); break;
        case UTILITY_DISTR_Y: UtilityDistY(points); break;
        default: break;
    }
}

void JuceGraphParameter::UtilityCreateN(std::vector<ArbGraphPt>& points) {
    std::string answer;
    {
        AEFX_SuiteScoper<AEGP_UtilitySuite13> utility(in_data_, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13,
                                                       out_data_);
        AEFX_SuiteScoper<AEGP_MemorySuite1> memory(in_data_, kAEGPMemorySuite, kAEGPMemorySuiteVersion1, out_data_);
        HostText result(memory.get()), error(memory.get());
        const int32_t err = utility->AEGP_ExecuteScript(kPluginId, kAddNScript, 1, &result.handle, &error.handle);
        // A failed script answers nothing, whatever text it left.
        if (!err) answer = result.read();
    }
    int n = GraphAddCountFromAnswer(answer.data(), answer.size(), points.size());
    while (n-- > 0) {
        const int segment = longest_chord(points);
        if (segment < 0 || InsertBezierPoint(points, segment, 0.5) < 0) break;
    }
}

PF_Err JuceGraphParameter::InsertOnKeyframes(int new_index, double t) {
    AEGP_SuiteHandler suites(in_data_->pica_basicP);
    GraphKeyframes keys(in_data_, suites, graph_index_);
    return keys.for_each([&](std::vector<ArbGraphPt>& key) {
        InsertBezierPoint(key, new_index - 1, t);
        ApplyConstraints(key);
    });
}
