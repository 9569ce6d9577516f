// The scripted interaction service: records messages exactly and answers as told.
#include <gtest/gtest.h>

#include "platform/core/interaction.h"

namespace {

using norva::Icon;
using norva::ScriptedInteraction;
namespace button = norva::button;

TEST(ScriptedInteraction, RecordsEveryMessageAndAnswersInOrderThenWithTheDefault) {
    ScriptedInteraction s;
    norva::Interaction::install(&s);
    s.answerNext(button::No);
    EXPECT_EQ(norva::message("¿Desea continuar?", "Norva", Icon::Question, button::Yes | button::No,
                             button::Yes),
              button::No);
    EXPECT_EQ(norva::message("Proceso Terminado", "Aviso", Icon::Information, button::Ok),
              button::Ok);
    EXPECT_EQ(norva::message("x", "", Icon::None, button::Yes | button::Cancel, button::Cancel),
              button::Cancel);
    const auto r = s.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].text, "¿Desea continuar?");
    EXPECT_EQ(r[0].caption, "Norva");
    EXPECT_EQ(r[0].icon, Icon::Question);
    EXPECT_EQ(r[0].buttons, button::Yes | button::No);
    EXPECT_EQ(r[1].answer, button::Ok);
    norva::Interaction::install(nullptr);
}

TEST(ScriptedInteraction, StopGoesOnWhenToldAndKeepsTheClipboard) {
    ScriptedInteraction s;
    norva::Interaction::install(&s);
    s.setClipboard("DELETE FROM OCP");
    norva::stop("File System Error DELETE FROM OCP  relation does not exist");
    ASSERT_EQ(s.records().size(), 1u);
    EXPECT_EQ(s.records()[0].kind, ScriptedInteraction::Record::Kind::Stop);
    EXPECT_EQ(s.clipboard(), "DELETE FROM OCP");
    norva::Interaction::install(nullptr);
}

TEST(ScriptedInteractionDeathTest, StopEndsTheProgramWhenTheUserDoesNotGoOn) {
    EXPECT_EXIT(
        {
            ScriptedInteraction s;
            norva::Interaction::install(&s);
            s.stopAnswer(false);
            norva::stop("fin");
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
