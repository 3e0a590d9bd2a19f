// A simulated host: loads the effect module, records what the effect registers and asks
// for, and sends it commands as the real host would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host_effect.h"

namespace sim {

// What the effect told the host about itself at load time.
struct Registration {
    std::string name;
    std::string match_name;
    std::string category;
    std::string entry_point_name;
    A_long kind = 0;
    A_long api_version_major = 0;
    A_long api_version_minor = 0;
    A_long reserved_info = 0;
    std::string support_url;
    int calls = 0;
};

class Module {
public:
    // Loads the module at `path`; `error()` says why when `loaded()` is false.
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return handle_ != nullptr && entry_ && main_; }
    const std::string& error() const { return error_; }

    // Calls PluginDataEntryFunction2 and records the registration.
    PF_Err register_effect(Registration& out);

    PF_Err send(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra);

private:
    void* handle_ = nullptr;
    PF_PluginDataEntryFunc entry_ = nullptr;
    PF_EffectMainFunc main_ = nullptr;
    std::string error_;
};

}  // namespace sim
