/*
 * Loads the effect's shared library with dlopen and finds its two entry points. It calls the
 * registration entry with a callback that copies what the effect declares into a Registration, and
 * it forwards commands to the main entry. Both calls return PF_Err_INVALID_CALLBACK when their
 * entry point was not found.
 */
#include "sim_host.hpp"

#include <dlfcn.h>

namespace sim {

Module::Module(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so unresolved references fail here rather than
    // during a later command. RTLD_LOCAL keeps the module's symbols out of the global namespace.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = reason ? reason : "dlopen failed";
        return;
    }
    entry_ = reinterpret_cast<PF_PluginDataEntryFunc>(::dlsym(handle_, "PluginDataEntryFunction2"));
    main_ = reinterpret_cast<PF_EffectMainFunc>(::dlsym(handle_, "EffectMain"));
    // The library stays open even when an export is missing; loaded() then reports false, and the
    // destructor closes it.
    if (!entry_ || !main_) error_ = "the module does not export PluginDataEntryFunction2 and EffectMain";
}

Module::~Module() {
    if (handle_) ::dlclose(handle_);
}

namespace {

PF_Err record_registration(PF_PluginDataPtr plugin_data, const A_char* name, const A_char* match_name,
                           const A_char* category, const A_char* entry_point_name, A_long kind,
                           A_long api_version_major, A_long api_version_minor, A_long reserved_info,
                           const A_char* support_url) {
    // plugin_data is the Registration that register_effect passes as its first argument. Null
    // strings are stored as empty strings, and calls counts how many times the effect registered.
    auto* out = static_cast<Registration*>(plugin_data);
    if (!out) return PF_Err_BAD_CALLBACK_PARAM;
    out->name = name ? name : "";
    out->match_name = match_name ? match_name : "";
    out->category = category ? category : "";
    out->entry_point_name = entry_point_name ? entry_point_name : "";
    out->kind = kind;
    out->api_version_major = api_version_major;
    out->api_version_minor = api_version_minor;
    out->reserved_info = reserved_info;
    out->support_url = support_url ? support_url : "";
    ++out->calls;
    return PF_Err_NONE;
}

}  // namespace

PF_Err Module::register_effect(Registration& out) {
    if (!entry_) return PF_Err_INVALID_CALLBACK;
    return entry_(&out, &record_registration, nullptr, "Simulated Host", "1.0");
}

PF_Err Module::send(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* output, void* extra) {
    if (!main_) return PF_Err_INVALID_CALLBACK;
    return main_(cmd, in_data, out_data, params, output, extra);
}

}  // namespace sim
