// The notes of the parameter reference, read against the definitions the real module
// declares: a note on a parameter the effect renamed or moved would be left out in silence.
#include <gtest/gtest.h>

#include <set>

#include "param_names.hpp"
#include "param_notes.hpp"
#include "sim_effect_fixture.hpp"

namespace {

class ParamNotesTest : public SimEffectTest {
protected:
    void SetUp() override {
        SimEffectTest::SetUp();
        ASSERT_EQ(host().setup(), PF_Err_NONE);
    }
};

TEST_F(ParamNotesTest, EveryNoteIsAboutParametersTheEffectDeclares) {
    const auto& defs = host().definitions();
    const render_tool::ParamNames names(defs);
    std::set<int> noted;
    for (const render_tool::ParamNote& note : render_tool::param_notes()) {
        ASSERT_FALSE(note.about.empty());
        EXPECT_TRUE(render_tool::note_applies(note, defs)) << note.about.front().name;
        for (const render_tool::ParamNote::About& about : note.about) {
            EXPECT_FALSE(names.unique_name(about.index).empty()) << about.name << " holds no value";
            EXPECT_TRUE(noted.insert(about.index).second) << about.name << " has two notes";
            // The parameters of one note share its table.
            EXPECT_EQ(names.group(about.index), names.group(note.about.front().index)) << about.name;
        }
    }
}

// A note whose index holds another name is left out, as it would describe the wrong one.
TEST_F(ParamNotesTest, ANoteOnAnotherNameDoesNotApply) {
    const auto& defs = host().definitions();
    EXPECT_TRUE(render_tool::note_applies({{{16, "Stroke Width"}}, ""}, defs));
    EXPECT_TRUE(render_tool::note_applies({{{48, "Use Light Motion Paths"}}, ""}, defs));
    EXPECT_FALSE(render_tool::note_applies({{{17, "Stroke Width"}}, ""}, defs));
    EXPECT_FALSE(render_tool::note_applies({{{16, "Stroke Width"}, {17, "Dash"}}, ""}, defs));
    EXPECT_FALSE(render_tool::note_applies({{{161, "Stroke Width"}}, ""}, defs));
}

}  // namespace
