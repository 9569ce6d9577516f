// The host's message boxes: the buttons speak the windows' language, whatever the system's.
#include "platform/ui/qt_interaction.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QTimer>

#include "platform/core/interaction.h"
#include "support/ui_harness.h"

namespace {

// Opens the host's message box once per button set and checks both the captions and the returned
// code. The call blocks while the box is open, so a timer queued beforehand reads the captions,
// presses the last button and leaves its findings in locals that are checked afterwards.
struct Case {
    int buttons;
    QStringList texts;
};

TEST(QtInteraction, MessageButtonsAreSpanishAndAnswerWhatTheyRead) {
    testsupport::ensureApplication();
    using namespace norva::button;
    const Case cases[] = {
        {Yes | No, {"&Sí", "&No"}},
        {Ok, {"&Aceptar"}},
        {0, {"&Aceptar"}},
        {Ok | Cancel, {"&Aceptar", "&Cancelar"}},
        {Abort | Retry | Ignore, {"&Abortar", "&Reintentar", "&Ignorar"}},
    };
    norva::QtInteraction dialogs;
    for (const Case& c : cases) {
        QStringList shown;
        QString pressed;
        bool ran = false;
        // Must be queued before message() is called. A fatal assertion in here leaves just the
        // lambda, which is why ran is checked outside.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ran = true;
            for (QAbstractButton* b : box->buttons()) shown << b->text();
            pressed = box->buttons().back()->text();
            box->buttons().back()->click();
        });
        const int answer =
            dialogs.message("¿Borra este registro?", "Items", norva::Icon::Question, c.buttons, 0);
        ASSERT_TRUE(ran) << c.buttons;
        // Both lists are sorted because the order of the buttons in the box depends on the
        // platform style.
        shown.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(shown, expected) << c.buttons;
        const QHash<QString, int> codes{{"&Sí", Yes},        {"&No", No},
                                        {"&Aceptar", Ok},    {"&Cancelar", Cancel},
                                        {"&Abortar", Abort}, {"&Reintentar", Retry},
                                        {"&Ignorar", Ignore}};
        // A mask of 0 still shows "&Aceptar", so Ok is expected there.
        EXPECT_EQ(answer, c.buttons ? codes.value(pressed) : Ok)
            << "the answer is the button pressed: " << pressed.toStdString();
    }
}

}  // namespace
