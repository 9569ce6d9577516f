// The module's own objects (error and configuration managers, translator, fuzzy matcher), the
// references to the managers in use, the module's globals and the per-thread clean-up.
#pragma once

#include <QHash>
#include <QString>

#include "platform/core/errors.h"
#include "platform/core/values.h"
#include "platform/ui/translator.h"

namespace norva::module {

/// Translates the texts of windows and reports; an empty table leaves every text as it is.
class Translator : public norva::TranslatorBase {
public:
    void init();
    void kill();
    bool isActive() const { return active_; }
    void addTranslation(const QString& text, const QString& translation);
    /// The translation of a text, or the text itself when the table has none.
    QString translate(const QString& text) const override;

private:
    bool active_ = false;
    QHash<QString, QString> table_;
};

/// Scores how well a text matches what the user typed, word by word, tolerating typing errors.
class FuzzyMatcher {
public:
    enum Option { IgnoreCase = 1, WordOnly = 2 };

    void init();
    void kill();
    void setOption(int option, int value);
    int option(int option) const;
    /// 0 (nothing alike) to 100 (every word of the query found as typed). Each query word scores
    /// its best likeness to a word of the text; without WordOnly a word found inside the text
    /// (as part of a longer word, say) counts in full.
    int match(const QString& query, const QString& text) const;

private:
    bool ignoreCase_ = true;
    bool wordOnly_ = false;
};

/// The module's own globals (GLO:TRAMITEOCP, GLO:STATUS, GLO:TIPIMPR and the report's work-file
/// name); the suite's are suite::GLO. All four belong to the procedure running: each context has
/// its own, blank when it starts, so that a consultation follows the chooser or print request of
/// its own chain.
struct ModuleGlobals {
    String<20> TRAMITEOCP;  ///< order state chosen in the state chooser ("General", ...)
    String<20> STATUS;      ///< order state code the report filter compares OCP:TRAMITE with
    Byte TIPIMPR = 0;       ///< 1 = reprint, 0 = first print
    String<80> WORKFILE;    ///< the order report's export and e-mail work file
};

/// The running context's module globals (the thread's own on its stack).
ModuleGlobals& contextGLO();

// The module-wide objects; they exist from library load to library unload.
ErrorManager& moduleErrors();
IniManager& moduleIni();
Translator& translator();
FuzzyMatcher& fuzzyMatcher();

/// The error manager every procedure reports through: the host's after NORVA:INIT, the module's
/// own until then.
ErrorManager* errorsInUse();
IniManager* iniInUse();
/// Replace the managers in use; only NORVA:INIT does this.
void setErrorsInUse(ErrorManager* errors);
void setIniInUse(IniManager* ini);

/// Prepares the thread's error status and makes sure that the thread's views and files are
/// closed when the thread ends. Procedures do not call it themselves: shell::inProcedure
/// (module_window.h), where every procedure starts, does. A procedure context is a thread of
/// its own too: its start makes its error status and its end closes the views and files its
/// procedures opened (the platform's context hooks), leaving the thread's connection open.
void enterThread();

}  // namespace norva::module

// GLO reads as a variable, qualified or not (suite/globals.h defines it alike for suite::GLO).
#define GLO contextGLO()
