// The one door to the user: message boxes, the stop dialog and the clipboard. Windows get the
// Qt dialogs; tests and batch runs get the scripted form, which records every message exactly.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/export.h"

namespace norva {

enum class Icon { None, Information, Exclamation, Question, Hand };

namespace button {
constexpr int Ok = 1;
constexpr int Yes = 2;
constexpr int No = 4;
constexpr int Abort = 8;
constexpr int Retry = 16;
constexpr int Ignore = 32;
constexpr int Cancel = 64;
}  // namespace button

/// What the user chose in the stop dialog of a procedure context.
enum class StopChoice {
    GoOn,        ///< "Continuar"
    EndWindow,   ///< the window's chain ends (its transaction rolled back, its windows closed)
    EndProgram,  ///< "Terminar el programa"
};

class NORVA_CORE_API Interaction {
public:
    virtual ~Interaction() = default;
    /// Shows a message; returns the button chosen. '|' in the text starts a new line.
    virtual int message(const QString& text, const QString& caption, Icon icon, int buttons,
                        int defaultButton) = 0;
    /// The stop dialog: true when the user goes on, false when the program is to end.
    virtual bool stop(const QString& text) = 0;
    /// The stop dialog inside a procedure context, which may also end only the window's chain.
    /// The default offers what stop() offers.
    virtual StopChoice stopInContext(const QString& text) {
        return stop(text) ? StopChoice::GoOn : StopChoice::EndProgram;
    }
    virtual void setClipboard(const QString& text) = 0;
    virtual QString clipboard() = 0;

    /// The service in use (a scripted one until a window toolkit installs its own).
    static Interaction& current();
    /// Installs a service (not owned); null goes back to the default scripted one.
    static void install(Interaction* service);
};

/// A message text with technical details (statement, server text) the user reads only when
/// asking for them (the message box's "Detalles" button); both parts travel in one text.
NORVA_CORE_API QString withDetails(const QString& text, const QString& details);
/// The part of a message text shown at once, and its details (empty when it has none).
NORVA_CORE_API QString shownPart(const QString& text);
NORVA_CORE_API QString detailsPart(const QString& text);

/// What the user reads when a database operation of a table failed: what failed and what to do,
/// by the kind of failure (errc code), with the technical report behind "Detalles".
NORVA_CORE_API QString databaseFailure(int code, const QString& operation, const QString& details);

/// Shows a message through the service in use. Inside a transaction a message with only an OK
/// button waits in the context's queue until the outermost transaction scope has ended (and
/// answers OK at once); a question rolls the transaction back first and then asks.
NORVA_CORE_API int message(const QString& text, const QString& caption = QString(),
                           Icon icon = Icon::None, int buttons = button::Ok, int defaultButton = 0);
/// The stop facility: shows the message; ends the program unless the user goes on. Inside a
/// transaction it rolls the transaction back first. Inside a procedure context the user may also
/// end the window's chain alone: the context is unwound from here (ContextUnwind), its scopes
/// rolling back and its windows closing; ending the program then goes through the program's end
/// (setProgramEnd), which asks the other windows to close first.
NORVA_CORE_API void stop(const QString& text);
/// How a stop in a procedure context ends the program (the host closes its windows, then
/// quits with `exitCode`); called before the stopping context is unwound. Without one, halt().
NORVA_CORE_API void setProgramEnd(std::function<void(int exitCode)> end);
/// Shows the messages waiting in the running context's queue, oldest first.
NORVA_CORE_API void showDeferredMessages();
/// Ends the program: runs the registered halt steps on the calling thread (its open transaction
/// rolls back, the settings are written), shows the thread's waiting messages, then exits.
[[noreturn]] NORVA_CORE_API void halt(int exitCode);
/// Registers a step for halt() to run on the thread that halts, before the process ends;
/// steps run newest first. Returns a handle for removeHaltStep().
NORVA_CORE_API int addHaltStep(std::function<void()> step);
NORVA_CORE_API void removeHaltStep(int handle);

/// Records every message and answers as told; with `echo` it also writes each one to stderr.
class NORVA_CORE_API ScriptedInteraction : public Interaction {
public:
    struct Record {
        enum class Kind { Message, Stop } kind;
        QString text;
        QString caption;
        Icon icon = Icon::None;
        int buttons = 0;
        int defaultButton = 0;
        int answer = 0;
        QString details;  ///< what the message keeps behind its "Detalles" button
    };

    explicit ScriptedInteraction(bool echo = false) : echo_(echo) {}

    int message(const QString& text, const QString& caption, Icon icon, int buttons,
                int defaultButton) override;
    bool stop(const QString& text) override;
    void setClipboard(const QString& text) override;
    QString clipboard() override;

    /// Answers for the next messages, in order; when none is left a message gets its default
    /// button, or the first of its buttons.
    void answerNext(int button);
    /// Answer for the next stop dialogs (go on by default).
    void stopAnswer(bool goOn) { stopChoice_ = goOn ? StopChoice::GoOn : StopChoice::EndProgram; }
    /// Answer for the next stop dialogs of procedure contexts (the record's answer: 1 go on,
    /// 0 end the program, 2 end the window).
    void stopAnswer(StopChoice choice) { stopChoice_ = choice; }
    StopChoice stopInContext(const QString& text) override;

    std::vector<Record> records() const;
    void clear();

private:
    /// Records a stop dialog answered `answer` (1 go on, 2 end the window, 0 end the program)
    /// and echoes it; the caller holds the lock.
    void recordStop(const QString& text, int answer);
    mutable std::mutex mutex_;
    bool echo_;
    StopChoice stopChoice_ = StopChoice::GoOn;
    std::deque<int> answers_;
    std::vector<Record> records_;
    QString clipboard_;
};

}  // namespace norva
