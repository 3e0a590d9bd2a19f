// The light-name text's control and its prompt.
#include <gtest/gtest.h>

#include "ArbString.hpp"
#include "ArbStringUI.hpp"
#include "EffectIdentity.hpp"
#include "ParamChanges.hpp"
#include "panel_fixture.hpp"

namespace {

class LightName : public PanelTest {
protected:
    // Reads the stored bytes up to their first zero.
    std::string text() {
        const auto bytes = fx().arb_bytes(PARAM_LIGHT_NAME_PREFIX);
        return std::string(reinterpret_cast<const char*>(bytes.data()));
    }
    void set_text(const std::string& t) {
        // The buffer is zero-filled to kArbStringSize so the text stays terminated; t must fit
        // inside it.
        std::vector<uint8_t> value(kArbStringSize, 0);
        std::copy(t.begin(), t.end(), value.begin());
        ASSERT_EQ(fx().set_arb_bytes(PARAM_LIGHT_NAME_PREFIX, value), PF_Err_NONE);
    }
    // Calls the prompt with the instance's parameter array, then applies any parameter changes it
    // made back to the instance.
    PF_Err prompt() {
        PF_ParamDef** params = fx().param_array();
        const PF_Err err = OpenLightNamePrompt(&fx().in_data(), &fx().out_data(), params);
        fx().take_changes(params);
        return err;
    }
};

TEST_F(LightName, PromptAnswersAreStoredAndCancelKeepsTheText) {
    sim::Ui& ui = sim::Ui::instance();
    const struct {
        const char* answer;
        std::string stored;
    } steps[] = {
        {"Key", "Key"},
        {"null", "Key"},
        {"", ""},
        {"0123456789012345678901234567890123456789012345678901234567890123456789",
         "012345678901234567890123456789012345678901234567890123456789012"},
    };
    // The answer "null" leaves the text as it was, an empty answer clears it, and a 70-character
    // answer is cut to its first 63 characters.
    for (const auto& s : steps) {
        ui.queue_prompt_answer(s.answer);
        ASSERT_EQ(prompt(), PF_Err_NONE);
        EXPECT_EQ(text(), s.stored) << s.answer;
    }
    const auto scripts = ui.scripts();
    // One script is run per prompt, and each offers the current text as the default, "Key" for the
    // third prompt.
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0], "prompt(\"Enter light name prefix (max 63 chars):\", \"\");");
    EXPECT_EQ(scripts[2], "prompt(\"Enter light name prefix (max 63 chars):\", \"Key\");");
}

TEST_F(LightName, StoredTextCannotChangeTheScript) {
    // Stored text holding a quote, a backslash, a newline and the bytes E9 and 01.
    set_text("a\"); alert(\"x\\\n\xE9\x01");
    ASSERT_EQ(prompt(), PF_Err_NONE);
    const auto scripts = sim::Ui::instance().scripts();
    ASSERT_EQ(scripts.size(), 1u);
    // Every one of these comes out escaped, so the text stays inside the prompt's second string
    // argument.
    EXPECT_EQ(scripts[0],
              "prompt(\"Enter light name prefix (max 63 chars):\", \"a\\\"); alert(\\\"x\\\\\\n\\xE9\\x01\");");
    EXPECT_EQ(EscapeForScript("\t\r"), "\\t\\r");
}

TEST_F(LightName, ScriptErrorIsTheResultAndChangesNothing) {
    set_text("Fill");
    // Makes the next script fail with this error.
    sim::Ui::instance().fail_next_script(PF_Err_INTERNAL_STRUCT_DAMAGED, "no engine");
    EXPECT_EQ(prompt(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // The stored text is left unchanged.
    EXPECT_EQ(text(), "Fill");
}

TEST_F(LightName, PremiereGetsNoPrompt) {
    // With Premiere's application id no prompt is shown and no error is returned.
    fx().in_data().appl_id = kPremiereApplId;
    EXPECT_EQ(prompt(), PF_Err_NONE);
    EXPECT_TRUE(sim::Ui::instance().scripts().empty());
}

TEST_F(LightName, DrawIsHandledAndReleasesEverything) {
    ASSERT_EQ(panel().draw(host(), fx(), PARAM_LIGHT_NAME_PREFIX), PF_Err_NONE);
    EXPECT_EQ(panel().last_event().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
    // Without the app suite the draw fails with 13.
    withhold(kPFAppSuite);
    EXPECT_EQ(panel().draw(host(), fx(), PARAM_LIGHT_NAME_PREFIX), 13);
    give_back(kPFAppSuite);
}

}  // namespace
