// The host's login dialog.
#include "host/login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/pelmo/pelmo.h"

namespace host {

// Asks for a user name and password and passes them to pelmo::checkLogin until they match, the
// user cancels or the attempts run out. The Ok button leads to tryLogin, which alone decides
// between accepting, asking again and closing with kRefused, so exec() gives its caller three
// distinct results. The failure count belongs to the dialog object and starts at zero with each
// new one.
LoginDialog::LoginDialog(const QString& user, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Login"));
    setWindowTitle(QStringLiteral("NORVA - Ingreso"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    user_ = new QLineEdit(user, this);
    user_->setObjectName(QStringLiteral("?Usuario"));
    user_->setMaxLength(30);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("?Clave"));
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Usuario:"), user_);
    form->addRow(QStringLiteral("Contraseña:"), password_);
    layout->addLayout(form);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("?Mensaje"));
    layout->addWidget(message_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("?OkButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("?CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    (user.isEmpty() ? user_ : password_)->setFocus();
    // Before the first question: a user that does not exist then costs the first attempt what
    // a wrong password costs.
    pelmo::prepareLogin();
}

// The check and the caller both read the name here, so both get the same trimmed text.
QString LoginDialog::user() const { return user_->text().trimmed(); }

void LoginDialog::tryLogin() {
    if (pelmo::checkLogin(user(), password_->text())) {
        password_->clear();
        accept();
        return;
    }
    password_->clear();
    // Failures 1 and 2 fall through to the message; the third makes 3 >= 3 and ends the dialog.
    if (++failures_ >= kAttempts) {
        done(kRefused);
        return;
    }
    // The same text for an unknown user and a wrong password, so it does not reveal which names
    // exist.
    message_->setText(QStringLiteral("Usuario o contraseña incorrectos."));
    password_->setFocus();
}

}  // namespace host
