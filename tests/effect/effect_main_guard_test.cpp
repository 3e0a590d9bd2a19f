// Nothing thrown below a command reaches the host: integers are host error codes, an
// allocation failure is out of memory, anything else is reported as damage and logged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

#include "EffectCommands.hpp"
#include "ParamIndex.hpp"
#include "host_params.h"
#include "platform.hpp"
#include "test_env.hpp"

namespace {

// The four kinds of throw the guard is expected to sort apart: an integer, an allocation failure,
// a standard exception with a message, and something that is neither.
enum class Throw { Integer, BadAlloc, Runtime, Other };
Throw s_what = Throw::Integer;

// Stands in for the host's parameter checkout and never returns; it ignores every argument and
// throws whatever `s_what` names.
PF_Err throwing_checkout(void*, A_long, A_long, A_long, A_u_long, PF_ParamDef*) {
    switch (s_what) {
        case Throw::Integer: throw 13;
        case Throw::BadAlloc: throw std::bad_alloc();
        case Throw::Runtime: throw std::runtime_error("host callback broke");
        // A double is neither an integer nor a `std::exception`, so it reaches the guard's
        // catch-all.
        default: throw 2.5;
    }
}
PF_Err checkin(void*, PF_ParamDef*) { return PF_Err_NONE; }

// Reads the whole log file each time; a log that does not exist yet reads as empty.
std::string read_log() {
    std::ifstream in(get_log_path(true));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EffectMainGuard, ThrownThingsBecomeResults) {
    ScopedTempHome home;
    struct Case {
        Throw what;
        PF_Err result;
        const char* logged;  // null: nothing logged
    };
    const Case cases[] = {
        {Throw::Integer, 13, nullptr},
        {Throw::BadAlloc, PF_Err_OUT_OF_MEMORY, nullptr},
        {Throw::Runtime, PF_Err_INTERNAL_STRUCT_DAMAGED, "EffectMain command 18: unexpected exception: host callback broke"},
        {Throw::Other, PF_Err_INTERNAL_STRUCT_DAMAGED, "EffectMain command 18: unexpected exception\n"},
    };
    for (const Case& c : cases) {
        s_what = c.what;
        PF_InData in{};
        PF_OutData out{};
        in.inter.checkout_param = throwing_checkout;
        in.inter.checkin_param = checkin;
        // The log grows across cases, so only the text added after this size belongs to the
        // current command.
        const size_t before = read_log().size();
        // The command reaches the throwing checkout, so the result depends only on what was
        // thrown.
        EXPECT_EQ(RunEffectCommand(PF_Cmd_QUERY_DYNAMIC_FLAGS, &in, &out, nullptr, nullptr, nullptr), c.result);
        const std::string added = read_log().substr(before);
        if (c.logged) {
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        } else {
            EXPECT_EQ(added, "");
        }
    }
}

TEST(EffectMainGuard, RenderCommandsWithoutGlobalDataSayWhy) {
    ScopedTempHome home;
    PF_InData in{};
    PF_OutData out{};
    EXPECT_EQ(RunEffectCommand(PF_Cmd_SMART_RENDER, &in, &out, nullptr, nullptr, nullptr),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_STREQ(out.return_msg, "SmartRender: the effect's global data is missing");
    EXPECT_TRUE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_NE(read_log().find("SmartRender: the effect's global data is missing"), std::string::npos);
    // A handle whose block is gone counts as missing too.
    void* gone = nullptr;
    in.global_data = &gone;
    EXPECT_EQ(RunEffectCommand(PF_Cmd_SMART_PRE_RENDER, &in, &out, nullptr, nullptr, nullptr),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
    // Setdown with the same missing block still succeeds rather than reporting damage.
    EXPECT_EQ(RunEffectCommand(PF_Cmd_GLOBAL_SETDOWN, &in, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
}

}  // namespace
