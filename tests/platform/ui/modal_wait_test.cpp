// Dialogs and menus waited for inside a context: the context gives the thread back while the
// user answers, and the others go on.
#include "platform/ui/modal_wait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <functional>
#include <vector>

#include "platform/core/context.h"
#include "support/ui_harness.h"

namespace norva {
namespace {

class ModalWaitTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureApplication(); }
    void TearDown() override { Context::unwindAll(); }
};

TEST_F(ModalWaitTest, ADialogInAContextWaitsWithoutHoldingUpTheOtherContexts) {
    QDialog dialog;
    int result = -1;
    const Context::Id asking = Context::start([&] { result = execModal(dialog); });
    ASSERT_TRUE(Context::alive(asking)) << "the context waits for its dialog";
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget() == nullptr, false);

    // Another context runs to its end while the dialog is up.
    bool otherRan = false;
    Context::start([&] { otherRan = true; });
    EXPECT_TRUE(otherRan);

    dialog.accept();
    Context::waitUntil([&] { return !Context::alive(asking); });
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(ModalWaitTest, ADialogOverAWindowIsModalToThatWindowOnly) {
    QWidget window;
    window.show();
    auto* dialog = new QDialog(&window);
    const Context::Id asking = Context::start([&] { execModal(*dialog); });
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->reject();
    Context::waitUntil([&] { return !Context::alive(asking); });
}

TEST_F(ModalWaitTest, AMenuInAContextGivesTheActionChosenOrNone) {
    for (bool choose : {true, false}) {
        QMenu menu;
        QAction* first = menu.addAction(QStringLiteral("Primero"));
        menu.addAction(QStringLiteral("Segundo"));
        QAction* chosen = reinterpret_cast<QAction*>(1);
        const Context::Id id = Context::start([&] { chosen = execMenu(menu, QPoint(10, 10)); });
        ASSERT_TRUE(Context::alive(id));
        EXPECT_TRUE(menu.isVisible());
        if (choose)
            first->trigger(), menu.hide();
        else
            menu.hide();
        Context::waitUntil([&] { return !Context::alive(id); });
        EXPECT_EQ(chosen, choose ? first : nullptr);
    }
}

TEST_F(ModalWaitTest, AContextUnwoundWhileItsDialogIsUpClosesTheDialog) {
    QDialog dialog;
    Context::start([&] { execModal(dialog); });
    ASSERT_TRUE(dialog.isVisible());
    Context::unwindAll();
    EXPECT_FALSE(dialog.isVisible());
}

// A dialog's handler runs in the context that made it; a call that comes while an earlier one
// still waits for its user (a question over the dialog) is dropped, as a modal question would
// have blocked it; the next one after it runs again.
TEST_F(ModalWaitTest, ADialogsHandlerRunsInItsContextAndOneCallAtATime) {
    QDialog dialog, question;
    std::vector<Context::Id> ranIn;
    std::function<void()> handler;
    bool answered = false;
    const Context::Id asking = Context::start([&] {
        handler = contextHandler([&] {
            ranIn.push_back(Context::current());
            if (ranIn.size() == 1) {
                EXPECT_EQ(waitedDialog(), &dialog);
                execModal(question);
                EXPECT_EQ(waitedDialog(), &dialog) << "the question is no longer waited on";
                answered = true;
            }
        });
        execModal(dialog);
        EXPECT_EQ(waitedDialog(), nullptr);
    });
    ASSERT_TRUE(Context::alive(asking));
    EXPECT_EQ(waitedDialog(), nullptr) << "the thread's own stack waits on no dialog";

    handler();  // as a button's click on the thread's own stack: the question shows
    ASSERT_TRUE(question.isVisible());
    handler();  // while the question is up
    EXPECT_EQ(ranIn, std::vector<Context::Id>{asking});
    question.accept();
    Context::waitUntil([&] { return answered; });
    handler();
    EXPECT_EQ(ranIn, (std::vector<Context::Id>{asking, asking}));

    dialog.accept();
    Context::waitUntil([&] { return !Context::alive(asking); });
}

TEST_F(ModalWaitTest, OnTheThreadsOwnStackADialogRunsAsBefore) {
    QDialog dialog;
    QMetaObject::invokeMethod(
        &dialog, [&] { dialog.done(7); }, Qt::QueuedConnection);
    EXPECT_EQ(execModal(dialog), 7);
}

}  // namespace
}  // namespace norva
