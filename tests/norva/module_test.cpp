// The module's own objects: what loading sets up, the translator, the fuzzy matcher, and the
// clean-up of a thread that ran the module's procedures.
#include "norva/shell/module.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <thread>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"

namespace {

using namespace norva::module;

TEST(ModuleLoad, LeavesTheModuleDefaultsInUseAndTheModuleGlobalsBlank) {
    EXPECT_EQ(errorsInUse(), &moduleErrors());
    EXPECT_EQ(iniInUse(), &moduleIni());
    EXPECT_TRUE(moduleIni().isOpen());
    EXPECT_TRUE(moduleIni().fileName().endsWith(QLatin1String("Norva.INI")))
        << moduleIni().fileName().toStdString();
    EXPECT_EQ(moduleErrors().status(), &norva::ErrorStatus::current());
    EXPECT_TRUE(translator().isActive());
    EXPECT_EQ(fuzzyMatcher().option(FuzzyMatcher::IgnoreCase), 1);
    EXPECT_EQ(fuzzyMatcher().option(FuzzyMatcher::WordOnly), 0);
    EXPECT_EQ(GLO.TRAMITEOCP.str(), QString(20, QLatin1Char(' ')));
    EXPECT_EQ(GLO.STATUS.str(), QString(20, QLatin1Char(' ')));
    EXPECT_EQ(GLO.WORKFILE.str(), QString(80, QLatin1Char(' ')));
    EXPECT_EQ(GLO.TIPIMPR, 0);
}

TEST(Translator, GivesTheTableEntryOrTheTextItself) {
    Translator t;
    t.init();
    EXPECT_EQ(t.translate(QStringLiteral("Cancelar")), QStringLiteral("Cancelar"));
    t.addTranslation(QStringLiteral("Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(t.translate(QStringLiteral("Cancel")), QStringLiteral("Cancelar"));
    EXPECT_EQ(t.translate(QStringLiteral("cancel")), QStringLiteral("cancel"));
    t.kill();
    EXPECT_EQ(t.translate(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
}

struct FuzzyCase {
    const char* query;
    const char* text;
    int ignoreCase;
    int wordOnly;
    int low, high;  ///< the score lies in [low, high]
};

class FuzzyMatching : public ::testing::TestWithParam<FuzzyCase> {};

TEST_P(FuzzyMatching, ScoresLikeness) {
    const FuzzyCase& c = GetParam();
    FuzzyMatcher m;
    m.init();
    m.setOption(FuzzyMatcher::IgnoreCase, c.ignoreCase);
    m.setOption(FuzzyMatcher::WordOnly, c.wordOnly);
    const int score = m.match(QString::fromUtf8(c.query), QString::fromUtf8(c.text));
    EXPECT_GE(score, c.low) << c.query << " / " << c.text;
    EXPECT_LE(score, c.high) << c.query << " / " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FuzzyMatching,
    ::testing::Values(FuzzyCase{"tornillo", "Tornillo hexagonal 1/2", 1, 0, 100, 100},
                      FuzzyCase{"TORNILLO HEXAGONAL", "tornillo hexagonal", 1, 0, 100, 100},
                      FuzzyCase{"ÑANDÚ", "ñandú", 1, 0, 100, 100},
                      // Case counts when the option is off.
                      FuzzyCase{"TORNILLO", "tornillo", 0, 0, 0, 10},
                      // Part of a longer word: full marks unless whole words are asked for.
                      FuzzyCase{"orden", "Ordenes de compra", 1, 0, 100, 100},
                      FuzzyCase{"orden", "Ordenes de compra", 1, 1, 50, 90},
                      // A typing error still scores high, a missing word halves the score.
                      FuzzyCase{"tornilo", "Tornillo", 1, 0, 80, 99},
                      FuzzyCase{"tornillo arandela", "tornillo", 1, 0, 40, 70},
                      FuzzyCase{"cemento", "Tornillo", 1, 0, 0, 30},
                      FuzzyCase{"", "Tornillo", 1, 0, 0, 0},
                      FuzzyCase{"tornillo", "", 1, 0, 0, 0}));

// Record buffers and views made before a procedure enters the thread are destroyed after the
// ones made later; the thread's files must be closed before any of them goes.
struct Probe {
    bool* closedFirst;
    bool* closed;
    ~Probe() { *closedFirst = *closed; }
};

TEST(ThreadEnd, ClosesTheThreadsFilesBeforeItsEarlierObjectsGo) {
    QTemporaryDir dir;
    norva::Database::configure(
        {norva::Engine::SQLite, dir.filePath(QStringLiteral("t.sqlite")), {}});
    for (const bool entered : {true, false}) {
        bool closed = false;
        bool closedFirst = false;
        std::thread worker([&] {
            QString error;
            ASSERT_TRUE(norva::Database::open(&error)) << error.toStdString();
            norva::Database::onClose([&] { closed = true; });
            thread_local Probe probe{&closedFirst, &closed};
            if (entered) enterThread();
        });
        worker.join();
        EXPECT_TRUE(closed);
        EXPECT_EQ(closedFirst, entered);
    }
}

}  // namespace
