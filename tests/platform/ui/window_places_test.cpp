// A window keeps the size and place the user left it at in the configuration file, per
// procedure name, and opens there the next time; without a file it keeps nothing.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTemporaryDir>

#include "platform/core/errors.h"
#include "support/ui_harness.h"

namespace {

// Held at file scope so that the lambda given to setPlaces can reach it without a capture.
norva::IniManager* placesFile = nullptr;

class PlacedWindow : public norva::WindowManager {
public:
    explicit PlacedWindow(const QString& procedure) : norva::WindowManager(procedure) {
        dialog()->resize(400, 300);
    }
};

TEST(WindowPlaces, AWindowOpensAtTheSizeItWasLeftAtAndEachProcedureKeepsItsOwn) {
    testsupport::ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    norva::IniManager ini;
    ini.init(dir.filePath("Norva.INI"));
    placesFile = &ini;
    norva::WindowManager::setPlaces([] { return placesFile; });

    // Returns the size the window had when its first step ran, before this call resizes it, so the
    // effect of a resize shows only in the next call.
    const auto open = [](const QString& procedure, QSize resizeTo) {
        PlacedWindow window(procedure);
        QSize shown;
        testsupport::WindowDriver()
            .then([&](norva::WindowManager& w) {
                shown = w.dialog()->size();
                // QSize() is invalid, which leaves the window as it opened.
                if (resizeTo.isValid()) w.dialog()->resize(resizeTo);
            })
            .close()
            .run(window);
        return shown;
    };
    EXPECT_EQ(open("Norva:BrwOCP", QSize(900, 700)), QSize(400, 300)) << "the window's own size";
    EXPECT_EQ(open("Norva:BrwOCP", QSize()), QSize(900, 700)) << "as it was left";
    EXPECT_EQ(open("Norva:SlcRQUOCP", QSize()), QSize(400, 300)) << "another window, its own";
    EXPECT_FALSE(ini.fetch("Ventanas", "Norva:BrwOCP").isEmpty());

    norva::WindowManager::setPlaces(nullptr);
    // The file still holds 900 by 700 for this procedure, so 400 by 300 shows that the kept place
    // is not read once the source is gone.
    EXPECT_EQ(open("Norva:BrwOCP", QSize()), QSize(400, 300)) << "nothing kept without a file";
    placesFile = nullptr;
}

}  // namespace
