/*
 * Hands out colour profiles carrying a comp's working space gamma and keeps each one live in a
 * mutex-guarded set. Creation goes through the comp's enter, so the call lands in the comp's call
 * record and can be failed by name, yet a profile is made either way. Gamma reads and disposal
 * accept only pointers found in the set. live_color_profiles counts what has not been disposed of.
 */
#include "sim_color_settings.hpp"

#include <mutex>
#include <set>

#include "host_color_settings.h"
#include "sim_suites.hpp"

namespace sim {

namespace {

struct Profile {
    float gamma;
};

std::mutex s_mutex;
std::set<const Profile*> s_profiles;

A_Err new_working_space_profile(AEGP_PluginID, AEGP_CompH comp_handle, AEGP_ColorProfileP* profile) {
    const Comp* comp = reinterpret_cast<Comp*>(comp_handle);
    if (!comp || !profile) return PF_Err_BAD_CALLBACK_PARAM;
    *profile = nullptr;
    // A failure still hands out a profile: the caller must dispose of it either way.
    const A_Err err = const_cast<Comp*>(comp)->enter("AEGP_GetNewWorkingSpaceColorProfile");
    // The gamma is copied when the profile is made, so a later set_working_space_gamma leaves
    // profiles already handed out unchanged.
    auto* made = new Profile{working_space_gamma(*comp)};
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_profiles.insert(made);
    }
    *profile = reinterpret_cast<AEGP_ColorProfileP>(made);
    return err;
}

A_Err approximate_gamma(AEGP_ColorProfileP profile, PF_FpShort* gamma) {
    const auto* p = reinterpret_cast<const Profile*>(profile);
    std::lock_guard<std::mutex> lock(s_mutex);
    // The set lookup comes before the dereference, so an unknown or already disposed pointer
    // yields an error instead of a read.
    if (!gamma || !s_profiles.count(p)) return PF_Err_BAD_CALLBACK_PARAM;
    *gamma = p->gamma;
    return PF_Err_NONE;
}

A_Err dispose_profile(AEGP_ColorProfileP profile) {
    const auto* p = reinterpret_cast<const Profile*>(profile);
    std::lock_guard<std::mutex> lock(s_mutex);
    // erase returns 0 for a pointer not in the set, so a second dispose of the same profile is
    // refused rather than deleting it twice.
    if (!s_profiles.erase(p)) return PF_Err_BAD_CALLBACK_PARAM;
    delete p;
    return PF_Err_NONE;
}

const PF_ColorSettingsSuite3 s_suite = {new_working_space_profile, approximate_gamma, dispose_profile};

}  // namespace

// The field is atomic, so a test can change it while a suite call reads it.
void set_working_space_gamma(Comp& comp, float gamma) { comp.working_space_gamma = gamma; }

float working_space_gamma(const Comp& comp) { return comp.working_space_gamma; }

int live_color_profiles() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return static_cast<int>(s_profiles.size());
}

void register_color_settings_suite() {
    Suites::instance().add(kPFColorSettingsSuite, kPFColorSettingsSuiteVersion3, &s_suite);
}

}  // namespace sim
