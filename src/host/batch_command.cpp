/*
 * Loads the module library, resolves its entry points by name and brackets a run between the
 * module's own init and kill calls. Both start and stop call the resolved pointers without testing
 * them, so load must have returned true first.
 */
#include "host/batch_command.h"

namespace host {

void printLine(FILE* stream, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

BatchModule::BatchModule() {
    errors_.init(&norva::ErrorStatus::current());
    ini_.init(QStringLiteral("Norva.INI"));
    batch_.stopAnswer(false);
}

bool BatchModule::load(const char* procedure) {
    QString error;
    if (!library_.open(modulePath(), &error)) {
        printLine(stderr, QStringLiteral("No se pudo cargar el módulo NORVA: ") + error);
        return false;
    }
    init_ = reinterpret_cast<suite::InitEntry>(library_.symbol("NORVA:INIT"));
    kill_ = reinterpret_cast<suite::KillEntry>(library_.symbol("NORVA:KILL"));
    procedure_ = library_.symbol(procedure);
    if (!init_ || !kill_ || !procedure_) {
        printLine(stderr, QStringLiteral("No se pudo cargar el módulo NORVA: falta ") +
                              QString::fromLatin1(procedure));
        return false;
    }
    return true;
}

void BatchModule::start() {
    norva::Interaction::install(&batch_);
    init_(&errors_, &ini_);
}

void BatchModule::stop() {
    // The module ends while the batch interaction is still installed, so a message raised on the
    // way out still reaches it.
    kill_();
    norva::Interaction::install(nullptr);
}

}  // namespace host
