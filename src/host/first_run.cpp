// The first run's choice of database and its creation.
#include "host/first_run.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "suite/schema.h"

namespace host {

// Asks on a first start which database to make, and then makes it. The constructor builds the
// form, showChoice keeps the user fields in step with the radio buttons, and tryAccept stores a
// FirstRunChoice only once the input is complete. The caller then hands that choice to
// createFirstDatabase, which does not check it again. When creation fails, the caller can run the
// same dialog once more, since the radio buttons, user and group keep their state and only the
// passwords are cleared.
FirstRunDialog::FirstRunDialog(const QString& database, const pelmo::DemoPasswords& demo,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PrimeraVez"));
    setWindowTitle(QStringLiteral("NORVA - Primera ejecución"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Todavía no hay una base de datos de NORVA en %1.\n¿Cuál desea crear?")
            .arg(database),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    demo_ = new QRadioButton(QStringLiteral("La base de demostración"), this);
    demo_->setObjectName(QStringLiteral("?Demo"));
    layout->addWidget(demo_);
    // Both passwords go into one arg() call, which fills the markers in a single pass, so a
    // password that itself contains "%2" is shown unchanged.
    auto* demoText = new QLabel(
        QStringLiteral("Usuarios ADMIN (contraseña \"%1\") y CONSULTA (contraseña \"%2\"). "
                       "Estas contraseñas son públicas: no use la demostración para datos "
                       "reales.")
            .arg(demo.admin, demo.viewer),
        this);
    demoText->setObjectName(QStringLiteral("?DemoClaves"));
    demoText->setWordWrap(true);
    demoText->setIndent(20);
    layout->addWidget(demoText);

    empty_ = new QRadioButton(QStringLiteral("Una base vacía con su primer usuario"), this);
    empty_->setObjectName(QStringLiteral("?Vacia"));
    layout->addWidget(empty_);
    auto* form = new QFormLayout;
    // Adds one labelled row per call, so the order of the calls below is the order on the form.
    auto field = [this, form](const char* name, const QString& prompt, bool secret) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(30);
        if (secret) edit->setEchoMode(QLineEdit::Password);
        form->addRow(prompt, edit);
        return edit;
    };
    user_ = field("?Usuario", QStringLiteral("Usuario:"), false);
    group_ = field("?Grupo", QStringLiteral("Grupo:"), false);
    group_->setText(QStringLiteral("ADM"));
    // Narrows the limit of 30 that field() has just set; the preset "ADM" fits within it.
    group_->setMaxLength(4);
    password_ = field("?Clave", QStringLiteral("Contraseña:"), true);
    again_ = field("?Repita", QStringLiteral("Repita la contraseña:"), true);
    layout->addLayout(form);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("?Mensaje"));
    layout->addWidget(message_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Crear"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("?OkButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Salir"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("?CancelButton"));
    // Leads to tryAccept and not to accept(), so the dialog stays open until the input passes.
    connect(buttons, &QDialogButtonBox::accepted, this, &FirstRunDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Neither is chosen beforehand: the demo is made only when the user picks it.
    connect(demo_, &QRadioButton::toggled, this, &FirstRunDialog::showChoice);
    connect(empty_, &QRadioButton::toggled, this, &FirstRunDialog::showChoice);
    // No radio button has been toggled yet, so the fields must be disabled by this direct call.
    showChoice();
}

// Looks only at empty_, so the demo and "nothing chosen yet" both disable the fields; text already
// typed stays in them. Moving from one button to the other toggles both and runs this twice, with
// the same result. An earlier refusal is cleared because it may not fit the new choice.
void FirstRunDialog::showChoice() {
    for (QLineEdit* edit : {user_, group_, password_, again_})
        edit->setEnabled(empty_->isChecked());
    message_->clear();
}

void FirstRunDialog::tryAccept() {
    FirstRunChoice choice;
    choice.demo = demo_->isChecked();
    choice.user = user_->text().trimmed();
    choice.group = group_->text().trimmed();
    // Taken and compared before the fields are cleared below. Unlike the user and group it is not
    // trimmed, so spaces count as part of the password.
    const QString password = password_->text();
    const bool again = password == again_->text();
    // The password is typed again after every refusal: it never stays on the screen.
    password_->clear();
    again_->clear();
    QString refusal;
    // The first failing test gives the message, and the demo passes them all. With an empty
    // database chosen, user "ANA", group "ADM" and the passwords "x" and "y", only the last test
    // applies.
    if (!choice.demo && !empty_->isChecked())
        refusal = QStringLiteral("Elija la base de demostración o una base vacía.");
    else if (!choice.demo && (choice.user.isEmpty() || choice.group.isEmpty()))
        refusal = QStringLiteral("Indique el usuario y su grupo.");
    else if (!choice.demo && password.isEmpty())
        refusal = QStringLiteral("Indique la contraseña.");
    else if (!choice.demo && !again)
        refusal = QStringLiteral("Las contraseñas no coinciden.");
    if (!refusal.isEmpty()) {
        message_->setText(refusal);
        // The fields are enabled only for the empty database, so only then can one take the focus.
        if (empty_->isChecked()) (choice.user.isEmpty() ? user_ : password_)->setFocus();
        return;
    }
    // The group field starts as "ADM" and the user may have typed a name before picking the demo,
    // so both are dropped; the password is copied only for an empty database.
    if (choice.demo)
        choice.user = choice.group = QString();
    else
        choice.password = password;
    choice_ = choice;
    accept();
}

namespace {

/// The folders of `folder` that do not exist, outermost first.
QStringList missingFolders(const QString& folder) {
    // Walks up from `folder` until a folder exists. For /a/b/c where only /a exists, the list
    // grows from [/a/b/c] to [/a/b, /a/b/c].
    QStringList missing;
    for (QDir dir(folder); !dir.exists(); dir.setPath(QFileInfo(dir.path()).absolutePath())) {
        missing.prepend(dir.absolutePath());
        // The parent of a root is the root itself, so a root that does not exist would keep the
        // loop going forever.
        if (dir.isRoot()) break;
    }
    return missing;
}

}  // namespace

// The path must not exist beforehand: the failure branch removes the file of that name without
// knowing who made it. `message` is set only on failure.
bool createFirstDatabase(const norva::DatabaseConfig& config, const FirstRunChoice& choice,
                         const pelmo::DemoPasswords& demo, QString* message) {
    const QString folder = QFileInfo(config.path).absolutePath();
    // Must be listed before mkpath, after which the new folders can no longer be told from the old
    // ones.
    const QStringList madeFolders = missingFolders(folder);
    QString error;
    bool created = false;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("no se pudo crear la carpeta %1").arg(folder);
    } else {
        norva::Database::configure(config);
        // Each step needs the one before it, and && stops at the first failure: no rows are loaded
        // without a schema, and no demo users without the demo data.
        created =
            norva::Database::open(&error) && suite::createSchema(&error) &&
            (choice.demo ? suite::loadDemoData(&error) && pelmo::loadDemoUsers(demo, &error)
                         : pelmo::addUser(choice.user, choice.group, choice.password, &error));
    }
    if (created) return true;
    // What could not be made whole is removed, so that the next start asks again.
    norva::Database::closeThread();
    // SQLite may leave a write-ahead log, its shared memory or a rollback journal beside the
    // database, and these must not meet a later file of the same name. Removing a name that does
    // not exist does nothing.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(config.path + QLatin1String(suffix));
    // Innermost first, because rmdir removes only empty folders; a folder that holds anything else
    // stays.
    for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it) QDir().rmdir(*it);
    *message = QStringLiteral("No se pudo crear la base de datos: ") + error.simplified();
    return false;
}

}  // namespace host
