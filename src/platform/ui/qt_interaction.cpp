// Qt dialogs behind the interaction service.
#include "platform/ui/qt_interaction.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>

namespace norva {

namespace {

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::Hand:
            return QMessageBox::Critical;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

const std::pair<int, QMessageBox::StandardButton> kButtons[] = {
    {button::Ok, QMessageBox::Ok},         {button::Yes, QMessageBox::Yes},
    {button::No, QMessageBox::No},         {button::Abort, QMessageBox::Abort},
    {button::Retry, QMessageBox::Retry},   {button::Ignore, QMessageBox::Ignore},
    {button::Cancel, QMessageBox::Cancel},
};

}  // namespace

int QtInteraction::message(const QString& text, const QString& caption, Icon icon, int buttons,
                           int defaultButton) {
    QMessageBox box(toQt(icon), caption, QString(text).replace('|', '\n'), QMessageBox::NoButton,
                    QApplication::activeWindow());
    for (const auto& [ours, qt] : kButtons)
        if (buttons & ours) box.addButton(qt);
    if (buttons == 0) box.addButton(QMessageBox::Ok);
    for (const auto& [ours, qt] : kButtons)
        if (defaultButton == ours) box.setDefaultButton(qt);
    const int chosen = box.exec();
    for (const auto& [ours, qt] : kButtons)
        if (chosen == qt) return ours;
    return defaultButton ? defaultButton : button::Cancel;
}

bool QtInteraction::stop(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Norva"), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* goOn = box.addButton(QStringLiteral("Continuar"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Terminar el programa"), QMessageBox::DestructiveRole);
    box.setDefaultButton(goOn);
    box.exec();
    return box.clickedButton() == goOn;
}

void QtInteraction::setClipboard(const QString& text) {
    if (QClipboard* c = QApplication::clipboard()) c->setText(text);
}

QString QtInteraction::clipboard() {
    QClipboard* c = QApplication::clipboard();
    return c ? c->text() : QString();
}

}  // namespace norva
