// The keyframes of the width-graph parameter, reached through the host's effect, stream and
// keyframe suites for the time of one edit, so that a button or an inserted point changes
// every key alike. Whatever way the edit ends, every value fetched, the stream and the
// effect reference are given back.
#pragma once

#include <functional>
#include <vector>

#include "ArbGraph.hpp"
#include "host_params.h"
#include "host_suite_handler.h"

class GraphKeyframes {
public:
    // Fetches the effect's reference, the parameter's stream and its number of keys. A host
    // that cannot give them leaves the object without a stream (count 0); the first error
    // is kept.
    GraphKeyframes(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamIndex index);
    ~GraphKeyframes();
    GraphKeyframes(const GraphKeyframes&) = delete;
    GraphKeyframes& operator=(const GraphKeyframes&) = delete;

    bool has_stream() const { return stream_ != nullptr; }
    A_long count() const { return count_; }
    PF_Err error() const { return err_; }

    // For every key in order: its graph read, `op` run on it when it is not empty and the
    // result written back as the key's value. After the first error no further value is
    // fetched or set. The first error is the result.
    PF_Err for_each(const std::function<void(std::vector<ArbGraphPt>&)>& op);

private:
    AEGP_SuiteHandler& suites_;
    const AEGP_EffectSuite1* effects_ = nullptr;
    const AEGP_StreamSuite4* streams_ = nullptr;
    AEGP_EffectRefH effect_ = nullptr;
    AEGP_StreamRefH stream_ = nullptr;
    A_long count_ = 0;
    PF_Err err_ = PF_Err_NONE;
};
