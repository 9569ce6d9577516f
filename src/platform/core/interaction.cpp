// The interaction service in use, the stop facility and the scripted service.
#include "platform/core/interaction.h"

#include <QTextStream>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace norva {

namespace {

ScriptedInteraction& defaultService() {
    static ScriptedInteraction service(true);
    return service;
}

std::atomic<Interaction*> installed{nullptr};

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

int firstButton(int buttons) {
    for (int b = 1; b <= button::Cancel; b <<= 1)
        if (buttons & b) return b;
    return button::Ok;
}

}  // namespace

Interaction& Interaction::current() {
    Interaction* service = installed.load();
    return service ? *service : defaultService();
}

void Interaction::install(Interaction* service) { installed.store(service); }

int message(const QString& text, const QString& caption, Icon icon, int buttons,
            int defaultButton) {
    return Interaction::current().message(text, caption, icon, buttons, defaultButton);
}

void stop(const QString& text) {
    if (!Interaction::current().stop(text)) halt(1);
}

void halt(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Open transactions end with the process: the server rolls back what was not committed.
    std::_Exit(exitCode);
}

int ScriptedInteraction::message(const QString& text, const QString& caption, Icon icon,
                                 int buttons, int defaultButton) {
    std::lock_guard lock(mutex_);
    int answer;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    } else {
        answer = defaultButton ? defaultButton : firstButton(buttons);
    }
    records_.push_back({Record::Kind::Message, text, caption, icon, buttons, defaultButton, answer});
    if (echo_) {
        QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
        if (icon != Icon::None) line = QStringLiteral("[%1] ").arg(iconName(icon)) + line;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    return answer;
}

bool ScriptedInteraction::stop(const QString& text) {
    std::lock_guard lock(mutex_);
    records_.push_back({Record::Kind::Stop, text, QString(), Icon::Hand, 0, 0, stopGoesOn_ ? 1 : 0});
    if (echo_) std::fprintf(stderr, "[stop] %s\n", text.toLocal8Bit().constData());
    return stopGoesOn_;
}

void ScriptedInteraction::setClipboard(const QString& text) {
    std::lock_guard lock(mutex_);
    clipboard_ = text;
}

QString ScriptedInteraction::clipboard() {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

void ScriptedInteraction::answerNext(int button) {
    std::lock_guard lock(mutex_);
    answers_.push_back(button);
}

std::vector<ScriptedInteraction::Record> ScriptedInteraction::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

void ScriptedInteraction::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
    answers_.clear();
}

}  // namespace norva
