// The host's login: user name and password checked against the users' password hashes.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace host {

/// Asks for a user and a password until they match a user of the database, the user cancels,
/// or the third attempt fails. On success PELMO.USUARIO and PELMO.GRUPO hold the user.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAttempts = 3;
    /// Exit codes of the dialog besides Accepted and Rejected (cancel).
    static constexpr int kRefused = 2;

    explicit LoginDialog(const QString& user, QWidget* parent = nullptr);
    /// The user who logged in.
    QString user() const;

private:
    void tryLogin();

    QLineEdit* user_;
    QLineEdit* password_;
    QLabel* message_;
    int failures_ = 0;
};

}  // namespace host
