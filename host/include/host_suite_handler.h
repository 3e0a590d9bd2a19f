// The suite handler every command builds on its stack: it acquires each host suite on
// first use and releases all that it acquired when it goes out of scope, also while an
// exception passes. A suite the host cannot give makes it throw PF_Err_BAD_CALLBACK_PARAM
// (an integer), which the entry point turns into the command's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host_ansi.h"
#include "host_app.h"
#include "host_param_utils.h"
#include "host_utility.h"
#include "host_comp.h"
#include "host_color_settings.h"
#include "host_effect.h"
#include "host_handles.h"
#include "host_keyframe.h"
#include "host_layer.h"
#include "host_memory.h"
#include "host_outlines.h"
#include "host_pf_interface.h"
#include "host_stream.h"
#include "host_suites.h"

class AEGP_SuiteHandler {
public:
    explicit AEGP_SuiteHandler(const SPBasicSuite* basic) : basic_(basic) {}
    ~AEGP_SuiteHandler() {
        for (size_t i = 0; i < count_; ++i) basic_->ReleaseSuite(held_[i].name, held_[i].version);
    }
    AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
    AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

    const PF_HandleSuite1* HandleSuite1() {
        return static_cast<const PF_HandleSuite1*>(acquire(kPFHandleSuite, kPFHandleSuiteVersion));
    }

    const PF_ANSICallbacksSuite1* ANSICallbacksSuite1() {
        return static_cast<const PF_ANSICallbacksSuite1*>(acquire(kPFANSISuite, kPFANSISuiteVersion1));
    }

    // Suites of the comp: layers, streams, keyframes, outlines, paths and memory.
    // The working colour space's gamma.
    const PF_ColorSettingsSuite3* ColorSettingsSuite3() {
        return get<PF_ColorSettingsSuite3>(kPFColorSettingsSuite, kPFColorSettingsSuiteVersion3);
    }

    const AEGP_PFInterfaceSuite1* PFInterfaceSuite1() {
        return get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    }
    const AEGP_LayerSuite5* LayerSuite5() { return get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5); }
    const AEGP_LayerSuite11* LayerSuite11() {
        return get<AEGP_LayerSuite11>(kAEGPLayerSuite, kAEGPLayerSuiteVersion11);
    }
    const AEGP_LayerSuite13* LayerSuite13() {
        return get<AEGP_LayerSuite13>(kAEGPLayerSuite, kAEGPLayerSuiteVersion13);
    }
    const AEGP_LayerSuite14* LayerSuite14() {
        return get<AEGP_LayerSuite14>(kAEGPLayerSuite, kAEGPLayerSuiteVersion14);
    }
    const AEGP_StreamSuite4* StreamSuite4() {
        return get<AEGP_StreamSuite4>(kAEGPStreamSuite, kAEGPStreamSuiteVersion4);
    }
    const AEGP_StreamSuite7* StreamSuite7() {
        return get<AEGP_StreamSuite7>(kAEGPStreamSuite, kAEGPStreamSuiteVersion7);
    }
    const AEGP_StreamSuite9* StreamSuite9() {
        return get<AEGP_StreamSuite9>(kAEGPStreamSuite, kAEGPStreamSuiteVersion9);
    }
    const AEGP_DynamicStreamSuite5* DynamicStreamSuite5() {
        return get<AEGP_DynamicStreamSuite5>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion5);
    }
    const AEGP_KeyframeSuite4* KeyframeSuite4() {
        return get<AEGP_KeyframeSuite4>(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4);
    }
    const AEGP_MaskOutlineSuite5* MaskOutlineSuite5() {
        return get<AEGP_MaskOutlineSuite5>(kAEGPMaskOutlineSuite, kAEGPMaskOutlineSuiteVersion5);
    }
    const AEGP_TextLayerSuite1* TextLayerSuite1() {
        return get<AEGP_TextLayerSuite1>(kAEGPTextLayerSuite, kAEGPTextLayerSuiteVersion1);
    }
    const PF_PathQuerySuite1* PathQuerySuite1() {
        return get<PF_PathQuerySuite1>(kPFPathQuerySuite, kPFPathQuerySuiteVersion1);
    }
    const PF_PathDataSuite1* PathDataSuite1() {
        return get<PF_PathDataSuite1>(kPFPathDataSuite, kPFPathDataSuiteVersion1);
    }
    const AEGP_MemorySuite1* MemorySuite1() {
        return get<AEGP_MemorySuite1>(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    }
    const AEGP_EffectSuite1* EffectSuite1() {
        return get<AEGP_EffectSuite1>(kAEGPEffectSuite, kAEGPEffectSuiteVersion1);
    }

    // Suites of the panel's controls: app colours and the colour picker, parameter UI
    // updates, undo groups and scripts.
    const PF_AppSuite6* AppSuite6() { return get<PF_AppSuite6>(kPFAppSuite, kPFAppSuiteVersion6); }
    const PF_ParamUtilsSuite3* ParamUtilsSuite3() {
        return get<PF_ParamUtilsSuite3>(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    }
    const AEGP_UtilitySuite7* UtilitySuite7() {
        return get<AEGP_UtilitySuite7>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
    }
    const AEGP_UtilitySuite11* UtilitySuite11() {
        return get<AEGP_UtilitySuite11>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11);
    }
    const AEGP_UtilitySuite13* UtilitySuite13() {
        return get<AEGP_UtilitySuite13>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
    }

    // Suites of the parameter UI rules and the buttons: hidden flags, stream values, new
    // layers.
    const AEGP_EffectSuite3* EffectSuite3() {
        return get<AEGP_EffectSuite3>(kAEGPEffectSuite, kAEGPEffectSuiteVersion3);
    }
    const AEGP_DynamicStreamSuite2* DynamicStreamSuite2() {
        return get<AEGP_DynamicStreamSuite2>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2);
    }
    const AEGP_CompSuite11* CompSuite11() { return get<AEGP_CompSuite11>(kAEGPCompSuite, kAEGPCompSuiteVersion11); }

    [[noreturn]] static void MissingSuiteError() { throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM); }

private:
    struct Held {
        const char* name;
        int32_t version;
        const void* suite;
    };
    template <typename Suite>
    const Suite* get(const char* name, int32_t version) {
        return static_cast<const Suite*>(acquire(name, version));
    }

    // Room for every suite one command uses; a command never needs more.
    static constexpr size_t kMaxSuites = 48;

    const void* acquire(const char* name, int32_t version) {
        for (size_t i = 0; i < count_; ++i)
            if (std::strcmp(held_[i].name, name) == 0 && held_[i].version == version) return held_[i].suite;
        if (!basic_ || count_ == kMaxSuites) MissingSuiteError();
        const void* suite = nullptr;
        if (basic_->AcquireSuite(name, version, &suite) != kSPNoError) MissingSuiteError();
        if (!suite) {
            basic_->ReleaseSuite(name, version);
            MissingSuiteError();
        }
        held_[count_++] = Held{name, version, suite};
        return suite;
    }

    const SPBasicSuite* basic_;
    Held held_[kMaxSuites]{};
    size_t count_ = 0;
};
