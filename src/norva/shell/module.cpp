// The module's own objects and globals, built when the library loads and destroyed when it
// unloads, and the clean-up of a thread that ran the module's procedures.
#include "norva/shell/module.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/ui/window_manager.h"
#include "suite/lifecycle.h"

namespace norva::module {

// ---- Translator

void Translator::init() { active_ = true; }

void Translator::kill() {
    active_ = false;
    table_.clear();
}

void Translator::addTranslation(const QString& text, const QString& translation) {
    table_.insert(text, translation);
}

QString Translator::translate(const QString& text) const { return table_.value(text, text); }

// ---- FuzzyMatcher

namespace {

QStringList wordsOf(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

int editDistance(const QString& a, const QString& b) {
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

double likeness(const QString& a, const QString& b) {
    const auto longest = std::max(a.size(), b.size());
    if (longest == 0) return 1.0;
    return 1.0 - static_cast<double>(editDistance(a, b)) / static_cast<double>(longest);
}

}  // namespace

void FuzzyMatcher::init() {
    ignoreCase_ = true;
    wordOnly_ = false;
}

void FuzzyMatcher::kill() {}

void FuzzyMatcher::setOption(int option, int value) {
    if (option == IgnoreCase) ignoreCase_ = value != 0;
    if (option == WordOnly) wordOnly_ = value != 0;
}

int FuzzyMatcher::option(int option) const {
    if (option == IgnoreCase) return ignoreCase_ ? 1 : 0;
    if (option == WordOnly) return wordOnly_ ? 1 : 0;
    return 0;
}

int FuzzyMatcher::match(const QString& query, const QString& text) const {
    const QString q = ignoreCase_ ? query.toCaseFolded() : query;
    const QString t = ignoreCase_ ? text.toCaseFolded() : text;
    const QStringList queryWords = wordsOf(q);
    const QStringList textWords = wordsOf(t);
    if (queryWords.isEmpty() || textWords.isEmpty()) return 0;
    double total = 0;
    for (const QString& word : queryWords) {
        double best = 0;
        if (!wordOnly_ && t.contains(word)) {
            best = 1.0;
        } else {
            for (const QString& candidate : textWords)
                best = std::max(best, likeness(word, candidate));
        }
        total += best;
    }
    return qRound(100.0 * total / static_cast<double>(queryWords.size()));
}

// ---- Module globals and objects

namespace {
const ContextLocal<ModuleGlobals> moduleGlobals;
}  // namespace

ModuleGlobals& contextGLO() { return moduleGlobals.get(); }

namespace {

struct ModuleObjects {
    std::unique_ptr<Translator> translator;
    std::unique_ptr<FuzzyMatcher> fuzzy;
    std::unique_ptr<ErrorManager> errors;
    std::unique_ptr<IniManager> ini;
};

ModuleObjects objects;
// Constant-initialised: null before any of the library's constructors runs.
ErrorManager* errorsRef = nullptr;
IniManager* iniRef = nullptr;

// Library load and unload, in the module's order of steps. Defined after the globals above, so
// it is built after them and destroyed before them.
class ModuleLifetime {
public:
    ModuleLifetime() {
        GLO.TRAMITEOCP.clear();
        GLO.STATUS.clear();
        GLO.WORKFILE.clear();
        GLO.TIPIMPR = 0;

        objects.translator = std::make_unique<Translator>();
        objects.fuzzy = std::make_unique<FuzzyMatcher>();
        objects.errors = std::make_unique<ErrorManager>();
        objects.ini = std::make_unique<IniManager>();

        objects.errors->init(&ErrorStatus::current());
        objects.ini->init(QStringLiteral("Norva.INI"));
        iniRef = objects.ini.get();
        if (!errorsRef) errorsRef = objects.errors.get();
        // The windows keep their size and place in the configuration file in use.
        WindowManager::setPlaces([] { return iniRef; });

        objects.translator->init();
        objects.fuzzy->init();
        objects.fuzzy->setOption(FuzzyMatcher::IgnoreCase, 1);
        objects.fuzzy->setOption(FuzzyMatcher::WordOnly, 0);
        suite::lifecycle::record("NORVA:load");
    }

    ~ModuleLifetime() {
        WindowManager::setPlaces(nullptr);
        objects.fuzzy->kill();
        objects.translator->kill();
        objects.ini->kill();
        errorsRef = nullptr;
        iniRef = nullptr;
        objects.ini.reset();
        objects.errors.reset();
        objects.translator.reset();
        objects.fuzzy.reset();
        suite::lifecycle::record("NORVA:unload");
    }
};

ModuleLifetime lifetime;

// Closes the thread's views and files when a thread that ran the module's procedures ends.
struct ThreadGuard {
    ~ThreadGuard() { Database::closeThread(); }
};

}  // namespace

ErrorManager& moduleErrors() { return *objects.errors; }
IniManager& moduleIni() { return *objects.ini; }
Translator& translator() { return *objects.translator; }
FuzzyMatcher& fuzzyMatcher() { return *objects.fuzzy; }

ErrorManager* errorsInUse() { return errorsRef; }
IniManager* iniInUse() { return iniRef; }
void setErrorsInUse(ErrorManager* errors) { errorsRef = errors; }
void setIniInUse(IniManager* ini) { iniRef = ini; }

void enterThread() {
    // Thread-local objects die in the reverse order of their construction: touch the thread's
    // error status and connection first, so that they are still there when the guard runs.
    ErrorStatus::current();
    Database::removeOnClose(Database::onClose([] {}));
    thread_local ThreadGuard guard;
}

}  // namespace norva::module
