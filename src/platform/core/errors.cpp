// Error manager and configuration manager.
#include "platform/core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/core/context.h"
#include "platform/core/interaction.h"

namespace norva {

namespace {
// The procedure whose window is open, the running context's own.
const ContextLocal<QString> procedureOfContext;
}  // namespace

void ErrorManager::setProcedureName(const QString& name) { *procedureOfContext = name; }

QString ErrorManager::procedureName() const { return *procedureOfContext; }

void ErrorManager::throwFile(const QString& table, const QString& operation, int code,
                             const QString& text, const QString& fileError) {
    // The user reads what failed and what to do; the technical report (table, operation, code,
    // server text and the procedure it happened in) stays behind "Detalles".
    QString details = QStringLiteral("Error: (%1 (%2)) accediendo a %3 en %4.")
                          .arg(text)
                          .arg(code)
                          .arg(table, operation);
    if (!fileError.isEmpty()) details += QStringLiteral("|") + fileError;
    if (const QString& procedure = *procedureOfContext; !procedure.isEmpty())
        details += QStringLiteral("|Procedimiento: ") + procedure;
    message(databaseFailure(code, operation, details), QStringLiteral("Norva"), Icon::Exclamation,
            button::Ok, button::Ok);
}

void IniManager::init(const QString& fileName) {
    QString path = fileName;
    // A bare name such as "a.ini" equals its own file part and goes to the user's configuration
    // folder; "conf/a.ini" does not, and is used as given.
    if (QFileInfo(fileName).fileName() == fileName) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            path = QDir(dir).filePath(fileName);
        }
    }
    // A repeated init() first writes out the old settings and drops their halt step, so steps do
    // not pile up.
    kill();
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // halt() ends the process without destructors: the settings are written before it does.
    haltStep_ = addHaltStep([this] {
        if (settings_) settings_->sync();
    });
}

IniManager::~IniManager() { kill(); }

void IniManager::kill() {
    // The step captures this object, so it must be removed before the object goes; 0 means none is
    // registered.
    if (haltStep_) removeHaltStep(haltStep_);
    haltStep_ = 0;
    if (settings_) settings_->sync();
    settings_.reset();
}

QString IniManager::fileName() const { return settings_ ? settings_->fileName() : QString(); }

QString IniManager::fetch(const QString& section, const QString& name,
                          const QString& fallback) const {
    if (!settings_) return fallback;
    return settings_->value(section + '/' + name, fallback).toString();
}

void IniManager::update(const QString& section, const QString& name, const QString& value) {
    if (!settings_) return;
    settings_->setValue(section + '/' + name, value);
}

}  // namespace norva
