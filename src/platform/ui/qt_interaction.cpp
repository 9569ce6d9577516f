// Qt dialogs behind the interaction service.
#include "platform/ui/qt_interaction.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/modal_wait.h"

namespace norva {

namespace {

// Puts the interaction service on Qt: message boxes, the two stop dialogs and the clipboard. Each
// box is built without text or buttons over contextWindow(), then gets its buttons, then its
// texts, and waits in execModal. The answer is read from the box itself after the wait, by the
// button clicked, so the result code of execModal goes unused. The service's button flags and Qt's
// standard buttons are translated both ways through one table.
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

// message() walks this table to add the buttons, to find the default one and to turn the pressed
// one back into a flag. A flag without a row here gets no button, and a new row also needs its
// text in buttonText().
const std::pair<int, QMessageBox::StandardButton> kButtons[] = {
    {button::Ok, QMessageBox::Ok},         {button::Yes, QMessageBox::Yes},
    {button::No, QMessageBox::No},         {button::Abort, QMessageBox::Abort},
    {button::Retry, QMessageBox::Retry},   {button::Ignore, QMessageBox::Ignore},
    {button::Cancel, QMessageBox::Cancel},
};

/// The windows speak Spanish; Qt's own button texts follow the system's language.
QString buttonText(QMessageBox::StandardButton b) {
    switch (b) {
        case QMessageBox::Ok:
            return QStringLiteral("&Aceptar");
        case QMessageBox::Yes:
            return QStringLiteral("&Sí");
        case QMessageBox::No:
            return QStringLiteral("&No");
        case QMessageBox::Abort:
            return QStringLiteral("&Abortar");
        case QMessageBox::Retry:
            return QStringLiteral("&Reintentar");
        case QMessageBox::Ignore:
            return QStringLiteral("&Ignorar");
        case QMessageBox::Cancel:
            return QStringLiteral("&Cancelar");
        default:
            return QString();
    }
}

// Only the text is replaced. The button stays the standard one it was, so standardButton() still
// recognises it after the wait.
void addButton(QMessageBox& box, QMessageBox::StandardButton b) {
    if (QPushButton* added = box.addButton(b)) added->setText(buttonText(b));
}

/// The shown part of a text in the box and its details behind a "Detalles" button.
void setTexts(QMessageBox& box, const QString& text) {
    // A bar in the text stands for a line break: "Uno|Dos" is shown on two lines.
    box.setText(shownPart(text).replace('|', '\n'));
    const QString details = detailsPart(text);
    if (details.isEmpty()) return;
    box.setDetailedText(QString(details).replace('|', '\n'));
    for (QAbstractButton* b : box.buttons()) {
        // setDetailedText() has just added its button with the action role. The buttons the
        // callers add have other roles, so this test finds the details button alone.
        if (box.buttonRole(b) != QMessageBox::ActionRole) continue;
        // Qt names its details button in English and renames it on each click; ours follows.
        b->setText(QStringLiteral("Detalles"));
        // The details start hidden, so the first click turns `shown` to true and the text to
        // "Ocultar detalles". The button is the timer's context object, so a rename still pending
        // when the box goes is dropped.
        QObject::connect(b, &QAbstractButton::clicked, b, [b, shown = false]() mutable {
            shown = !shown;
            // After Qt's own renaming, which follows this click.
            QTimer::singleShot(0, b, [b, shown] {
                b->setText(shown ? QStringLiteral("Ocultar detalles") : QStringLiteral("Detalles"));
            });
        });
    }
}

}  // namespace

int QtInteraction::message(const QString& text, const QString& caption, Icon icon, int buttons,
                           int defaultButton) {
    QMessageBox box(toQt(icon), caption, QString(), QMessageBox::NoButton, contextWindow());
    for (const auto& [ours, qt] : kButtons)
        if (buttons & ours) addButton(box, qt);
    // An empty mask still gives the user one button to answer with.
    if (buttons == 0) addButton(box, QMessageBox::Ok);
    setTexts(box, text);
    // Compared for equality, not as a mask: a default that combines several flags matches no row
    // and sets nothing here.
    for (const auto& [ours, qt] : kButtons)
        if (defaultButton == ours) box.setDefaultButton(qt);
    execModal(box);
    // The button pressed (Escape presses the box's escape button); none when the box was
    // closed otherwise.
    const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
    // With no button clicked, `chosen` is NoButton, which has no row, and the fallback below
    // answers.
    for (const auto& [ours, qt] : kButtons)
        if (chosen == qt) return ours;
    // The caller can therefore receive Cancel from a box that offered no such button.
    return defaultButton ? defaultButton : button::Cancel;
}

// Returns true to go on. Neither role used here gives Qt an escape button, so the Escape key does
// not answer this box.
bool QtInteraction::stop(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Norva"), QString(),
                    QMessageBox::NoButton, contextWindow());
    // Buttons with texts of their own have no standard value, so the answer is found by comparing
    // pointers.
    QPushButton* goOn = box.addButton(QStringLiteral("Continuar"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Terminar el programa"), QMessageBox::DestructiveRole);
    setTexts(box, text);
    box.setDefaultButton(goOn);
    execModal(box);
    return box.clickedButton() == goOn;
}

StopChoice QtInteraction::stopInContext(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Norva"), QString(),
                    QMessageBox::NoButton, contextWindow());
    box.setObjectName(QStringLiteral("StopDialog"));
    QPushButton* goOn = box.addButton(QStringLiteral("Continuar"), QMessageBox::AcceptRole);
    QPushButton* endWindow =
        box.addButton(QStringLiteral("Cerrar la ventana"), QMessageBox::RejectRole);
    endWindow->setToolTip(
        QStringLiteral("Cierra esta ventana y las que se abrieron desde ella; las demás siguen"));
    QPushButton* endProgram =
        box.addButton(QStringLiteral("Terminar el programa"), QMessageBox::DestructiveRole);
    setTexts(box, text);
    box.setDefaultButton(goOn);
    // Without this Qt would take the only button with the reject role, "Cerrar la ventana", as the
    // escape button, and Escape would close the user's window.
    box.setEscapeButton(goOn);
    execModal(box);
    if (box.clickedButton() == endProgram) return StopChoice::EndProgram;
    // Closing the box by its title bar goes on, as the default button does.
    return box.clickedButton() == endWindow ? StopChoice::EndWindow : StopChoice::GoOn;
}

void QtInteraction::setClipboard(const QString& text) {
    if (QClipboard* c = QApplication::clipboard()) c->setText(text);
}

// An empty string means either no clipboard or no text on it.
QString QtInteraction::clipboard() {
    QClipboard* c = QApplication::clipboard();
    return c ? c->text() : QString();
}

}  // namespace norva
