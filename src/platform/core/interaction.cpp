// The interaction service in use, the stop facility and the scripted service.
#include "platform/core/interaction.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"

namespace norva {

namespace {

// Built on the first call, once even when several threads race for it, and used by
// Interaction::current() for as long as `installed` is null.
ScriptedInteraction& defaultService() {
    static ScriptedInteraction service(true);
    return service;
}

// A bare pointer that nothing here deletes: whoever installs a service keeps it alive while it can
// still be reached. Null selects the default service.
std::atomic<Interaction*> installed{nullptr};

// The arguments of one message() call, kept until showDeferredMessages() replays them. The caller
// already got Ok, so the answer given at replay is dropped.
struct PendingMessage {
    QString text, caption;
    Icon icon;
    int buttons, defaultButton;
};

// Notices raised inside a transaction, waiting for its outermost scope to end: the context's own.
const ContextLocal<std::vector<PendingMessage>> pending;

// Empty until setProgramEnd() fills it; stop() then falls back on halt(1).
std::function<void(int)> programEnd;

std::mutex haltMutex;
// Handles only grow, so the map's key order is the order of registration, which halt() walks
// backwards.
std::map<int, std::function<void()>> haltSteps;
int nextHaltStep = 1;

const char* iconName(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return "información";
        case Icon::Exclamation:
            return "advertencia";
        case Icon::Question:
            return "pregunta";
        case Icon::Hand:
            return "error";
        case Icon::None:
            break;
    }
    return "";
}

// The lowest set bit up to Cancel wins. A mask of 0 matches no bit and gives Ok, so there is
// always an answer.
int firstButton(int buttons) {
    for (int b = 1; b <= button::Cancel; b <<= 1)
        if (buttons & b) return b;
    return button::Ok;
}

}  // namespace

// The pointer is loaded once, so the null test and the dereference see the same service even if
// install() runs in between.
Interaction& Interaction::current() {
    Interaction* service = installed.load();
    return service ? *service : defaultService();
}

void Interaction::install(Interaction* service) { installed.store(service); }

// Inside a transaction a plain notice is queued and answered Ok at once, before anyone has seen
// it; anything that offers a choice must be asked now, because the caller needs the real answer.
int message(const QString& text, const QString& caption, Icon icon, int buttons,
            int defaultButton) {
    if (Transaction::active()) {
        // Clearing the Ok bit leaves 0 for Ok alone and for no buttons at all; any other button
        // makes it a question.
        if ((buttons & ~button::Ok) == 0) {
            pending->push_back({text, caption, icon, buttons, defaultButton});
            return button::Ok;
        }
        // A question: the locks go first, and what waited shows before it.
        Transaction::suspendForAsking();
        showDeferredMessages();
        const int answer =
            Interaction::current().message(text, caption, icon, buttons, defaultButton);
        Transaction::resumeAfterAsking();
        return answer;
    }
    return Interaction::current().message(text, caption, icon, buttons, defaultButton);
}

// Returns only when the choice is to go on; otherwise the process ends or ContextUnwind is thrown,
// so callers need no result to check.
void stop(const QString& text) {
    // Read before the suspension, so that the resume at the end depends on the state at entry.
    const bool inTransaction = Transaction::active();
    if (inTransaction) {
        Transaction::suspendForAsking();
        showDeferredMessages();
    }
    if (!Context::inContext()) {
        if (!Interaction::current().stop(text)) halt(1);
    } else {
        const StopChoice choice = Interaction::current().stopInContext(text);
        if (choice == StopChoice::EndProgram) {
            if (!programEnd) halt(1);
            // If this handler returns, control falls through to the throw below, so the context is
            // unwound on this path too.
            programEnd(1);
        }
        // The window's chain ends here: what it holds is undone on the way out of its context.
        if (choice != StopChoice::GoOn) throw ContextUnwind{};
    }
    // Reached only when going on: the unwinding path leaves the transaction suspended.
    if (inTransaction) Transaction::resumeAfterAsking();
}

void setProgramEnd(std::function<void(int exitCode)> end) { programEnd = std::move(end); }

void showDeferredMessages() {
    while (!pending->empty()) {
        // Copied and erased before it is shown, so a nested call made while the message is up
        // can't show it twice. The loop tests the queue again each time, so notices added
        // meanwhile are shown too.
        const PendingMessage m = pending->front();
        pending->erase(pending->begin());
        Interaction::current().message(m.text, m.caption, m.icon, m.buttons, m.defaultButton);
    }
}

int addHaltStep(std::function<void()> step) {
    std::lock_guard lock(haltMutex);
    const int handle = nextHaltStep++;
    haltSteps.emplace(handle, std::move(step));
    return handle;
}

void removeHaltStep(int handle) {
    std::lock_guard lock(haltMutex);
    haltSteps.erase(handle);
}

// Runs the steps newest first: handles 1, 2, 3 run as 3, 2, 1, so a step can rely on what was
// registered before it.
void halt(int exitCode) {
    std::vector<std::function<void()>> steps;
    {
        // Only the copying is done under the lock. A step that adds or removes halt steps would
        // otherwise block on the mutex its own thread holds.
        std::lock_guard lock(haltMutex);
        for (auto it = haltSteps.rbegin(); it != haltSteps.rend(); ++it)
            steps.push_back(it->second);
    }
    for (const auto& step : steps) step();
    showDeferredMessages();
    // _Exit isn't bound to flush the stdio buffers, so pending output could be lost without these
    // two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    // No static destructors: other threads may still be running.
    std::_Exit(exitCode);
}

namespace {
/// Separates a message's shown text from its details (a control character no text carries).
constexpr QChar kDetailsMark(0x1D);
}  // namespace

QString withDetails(const QString& text, const QString& details) {
    return details.isEmpty() ? text : text + kDetailsMark + details;
}

QString shownPart(const QString& text) {
    const qsizetype at = text.indexOf(kDetailsMark);
    return at < 0 ? text : text.left(at);
}

// Skips the mark itself: with "abc", the mark and "xyz", `at` is 3 and the details start at 4.
// Without a mark the result is empty, while shownPart() gives the whole text.
QString detailsPart(const QString& text) {
    const qsizetype at = text.indexOf(kDetailsMark);
    return at < 0 ? QString() : text.mid(at + 1);
}

// The first three codes fix the wording by themselves; `operation` counts only for the others, in
// any letter case, and an unknown one is worded as a failed read.
QString databaseFailure(int code, const QString& operation, const QString& details) {
    QString text;
    switch (code) {
        case errc::DuplicateKey:
            text = QStringLiteral(
                "No se pudo grabar: ya existe un registro con la misma clave.|Revise el número o "
                "el código que identifica el registro y vuelva a intentarlo.");
            break;
        case errc::RecordNotFound:
            text = QStringLiteral(
                "El registro ya no existe: otro usuario pudo haberlo borrado.|Refresque la lista "
                "y vuelva a intentarlo.");
            break;
        case errc::RecordChanged:
            text = QStringLiteral(
                "Otro usuario cambió el registro mientras usted lo tenía abierto.|Refresque la "
                "lista y repita el cambio.");
            break;
        default: {
            const QString op = operation.toLower();
            const QString what =
                op == QLatin1String("add")      ? QStringLiteral("grabar el registro")
                : op == QLatin1String("put")    ? QStringLiteral("guardar los cambios")
                : op == QLatin1String("delete") ? QStringLiteral("borrar el registro")
                                                : QStringLiteral("leer los datos");
            text = QStringLiteral("No se pudo ") + what +
                   QStringLiteral(
                       " en la base de datos.|Vuelva a intentarlo; si el problema "
                       "sigue, informe a soporte con los Detalles.");
        }
    }
    return withDetails(text, details);
}

int ScriptedInteraction::message(const QString& text, const QString& caption, Icon icon,
                                 int buttons, int defaultButton) {
    std::lock_guard lock(mutex_);
    int answer;
    // Queued answers come first, in order, and aren't checked against `buttons`; then the default
    // button, then the first one offered.
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    } else {
        answer = defaultButton ? defaultButton : firstButton(buttons);
    }
    // The record keeps text and details apart, while the echo below joins them with a readable
    // label in place of the control character.
    records_.push_back({Record::Kind::Message, shownPart(text), caption, icon, buttons,
                        defaultButton, answer, detailsPart(text)});
    if (echo_) {
        const QString all = QString(text).replace(kDetailsMark, QStringLiteral("|Detalles: "));
        QString line = caption.isEmpty() ? all : caption + QStringLiteral(": ") + all;
        if (icon != Icon::None) line = QStringLiteral("[%1] ").arg(iconName(icon)) + line;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    return answer;
}

// Takes no lock: both callers already hold mutex_.
void ScriptedInteraction::recordStop(const QString& text, int answer) {
    records_.push_back({Record::Kind::Stop, shownPart(text), QString(), Icon::Hand, 0, 0, answer,
                        detailsPart(text)});
    if (echo_)
        std::fprintf(stderr, "[stop] %s\n",
                     QString(text)
                         .replace(kDetailsMark, QStringLiteral("|Detalles: "))
                         .toLocal8Bit()
                         .constData());
}

// Only two outcomes here, so EndWindow counts as not going on and is recorded as 0, whereas
// stopInContext() records it as 2.
bool ScriptedInteraction::stop(const QString& text) {
    std::lock_guard lock(mutex_);
    const bool goOn = stopChoice_ == StopChoice::GoOn;
    recordStop(text, goOn ? 1 : 0);
    return goOn;
}

StopChoice ScriptedInteraction::stopInContext(const QString& text) {
    std::lock_guard lock(mutex_);
    recordStop(text, stopChoice_ == StopChoice::GoOn        ? 1
                     : stopChoice_ == StopChoice::EndWindow ? 2
                                                            : 0);
    return stopChoice_;
}

void ScriptedInteraction::setClipboard(const QString& text) {
    std::lock_guard lock(mutex_);
    clipboard_ = text;
}

QString ScriptedInteraction::clipboard() {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

// Each message() call uses up one answer; stops take theirs from stopChoice_ and leave this queue
// alone.
void ScriptedInteraction::answerNext(int button) {
    std::lock_guard lock(mutex_);
    answers_.push_back(button);
}

// Returns a copy made under the lock, so the caller can walk it while other threads add records.
std::vector<ScriptedInteraction::Record> ScriptedInteraction::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

// Drops the unused answers along with the records; the clipboard and the stop choice stay.
void ScriptedInteraction::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
    answers_.clear();
}

}  // namespace norva
