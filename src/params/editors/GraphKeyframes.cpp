#include "GraphKeyframes.hpp"

#include <algorithm>

namespace {
constexpr AEGP_PluginID kPluginId = 0;
}

GraphKeyframes::GraphKeyframes(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamIndex index)
    : suites_(suites) {
    if (!in_data) {
        err_ = PF_Err_BAD_CALLBACK_PARAM;
        return;
    }
    // Every suite that gives back is held before anything is taken, so that the
    // destructor never has to acquire one.
    effects_ = suites_.EffectSuite1();
    streams_ = suites_.StreamSuite4();
    const AEGP_KeyframeSuite4* keys = suites_.KeyframeSuite4();
    err_ = suites_.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(kPluginId, in_data->effect_ref, &effect_);
    if (err_) effect_ = nullptr;
    if (!err_) err_ = streams_->AEGP_GetNewEffectStreamByIndex(kPluginId, effect_, index, &stream_);
    if (err_) stream_ = nullptr;
    if (!err_) err_ = keys->AEGP_GetStreamNumKFs(stream_, &count_);
    // A negative count from the host is no keys at all.
    if (err_ || count_ < 0) count_ = 0;
}

GraphKeyframes::~GraphKeyframes() {
    if (stream_) streams_->AEGP_DisposeStream(stream_);
    if (effect_) effects_->AEGP_DisposeEffect(effect_);
}

namespace {

// A fetched keyframe value, given back when it goes (also while an exception passes).
class FetchedValue {
public:
    explicit FetchedValue(const AEGP_StreamSuite4* streams) : streams_(streams) {}
    ~FetchedValue() { dispose(); }
    FetchedValue(const FetchedValue&) = delete;
    FetchedValue& operator=(const FetchedValue&) = delete;
    AEGP_StreamValue2 value{};
    bool held = false;
    PF_Err dispose() {
        if (!held) return PF_Err_NONE;
        held = false;
        return streams_->AEGP_DisposeStreamValue(&value);
    }

private:
    const AEGP_StreamSuite4* streams_;
};

}  // namespace

PF_Err GraphKeyframes::for_each(const std::function<void(std::vector<ArbGraphPt>&)>& op) {
    if (!stream_) return err_;
    const AEGP_KeyframeSuite4* keys = suites_.KeyframeSuite4();
    const AEGP_StreamSuite4* streams = streams_;
    const PF_HandleSuite1* handles = suites_.HandleSuite1();
    PF_Err err = PF_Err_NONE;
    for (A_long k = 0; k < count_ && !err; ++k) {
        FetchedValue fetched(streams);
        err = keys->AEGP_GetNewKeyframeValue(kPluginId, stream_, k, &fetched.value);
        if (err) break;
        fetched.held = true;
        std::vector<ArbGraphPt> points = CreateGraphStdVecFromArb(handles, fetched.value.val.arbH);
        if (!points.empty()) {
            op(points);
            // A key the operation would empty keeps its old graph.
            if (!points.empty())
                err = Replace_Arb_Graph(handles, &fetched.value.val.arbH, static_cast<uint32_t>(points.size()),
                                        points.data());
        }
        if (!err) err = keys->AEGP_SetKeyframeValue(stream_, k, &fetched.value);
        const PF_Err disposed = fetched.dispose();
        if (!err) err = disposed;
    }
    if (!err_) err_ = err;
    return err;
}
