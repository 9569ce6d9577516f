// PELMO55's windows: the rights editor PELMO045, the window documentation and the calendar.
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <set>
#include <utility>

#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/install_layout.h"
#include "platform/core/interaction.h"
#include "platform/ui/modal_wait.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace pelmo {

namespace {

// Runs three modal windows: an editor for the access rules of user groups, a reader for Markdown
// help and a date picker. The rights editor reads the rules straight from the tables and hands
// each change to setControlRule or setFieldRule at once, so closing it has nothing left to store.
// The help reader first looks for a document through a list of folders and opens a window only
// when it finds one. The date picker gives back the date it was handed unless the user accepts
// another. The windows are held in an OwnedDialog on the context window, and their widgets are Qt
// children of the dialog.
const QString kEditorName = QStringLiteral("PELMO045");

/// Columns of the field table after name and table: the prompt, then the five switches.
enum FieldColumn {
    // The values are used directly as column numbers, so their order has to match the heading
    // labels set in the RightsEditor constructor.
    kFieldName,
    kFieldTable,
    kPrompt,
    kDisable,
    kOptional,
    kRequired,
    kHide,
    kDisableChanging,
    // The number of columns, 8, and the end of the check box loop. A new switch placed before it
    // gets its box from that loop, but still needs a heading, a line in load() and one in
    // saveField().
    kFieldColumns
};

/// The group's own control rule (no fall-back to the all-groups rule: that is what is edited).
std::pair<QString, QString> storedControlRule(const QString& group, const QString& control,
                                              const QString& process, const QString& aplicacion) {
    // The four key fields are filled first, because the fetch by SSCCLLAVE finds the row through
    // them.
    suite::SSCCTable row;
    row.APLICACION = aplicacion;
    row.PROCESO = process;
    row.GRUPO = group;
    row.CONTROL = control;
    // Any result but NoError gives two empty strings, which load() shows as the blank entry in
    // both lists.
    if (row.fetch(suite::SSCCTable::SSCCLLAVE) != norva::errc::NoError) return {};
    // Kind first, letter second: load() unpacks the pair by position, and both are strings, so a
    // swap would still compile.
    return {norva::clip(row.TIPO), norva::clip(row.LETRA)};
}

// Reads one field's rule for exactly this group, keyed by table, group and field name.
FieldRule storedFieldRule(const QString& group, const QString& field, const QString& table) {
    suite::SSFCTable row;
    row.ARCHIVO = table;
    row.GRUPO = group;
    row.CAMPO = field;
    FieldRule rule;
    // The rule still has its default values here, so a field without a stored row shows those and
    // not what the group chosen before had.
    if (row.fetch(suite::SSFCTable::SSFCLLAVE) != norva::errc::NoError) return rule;
    rule.prompt = norva::clip(row.PROMPT);
    rule.disable = row.DESHABILITA;
    rule.optional = row.OPCIONAL;
    rule.required = row.REQUERIDO;
    rule.hide = row.OCULTA;
    rule.disableWhileChanging = row.DESHABILITA_MOD;
    return rule;
}

/// Selects the entry whose data is `code`, adding it when the list lacks it.
void selectCode(QComboBox* box, const QString& code) {
    // The search is on the stored code, not on the label the user sees.
    int index = box->findData(code);
    if (index < 0) {
        // A code the list does not know is shown as itself, so saving the row for another reason
        // writes the same code back. A kind of "3", say, is added after the blank, "1" and "2" and
        // gets index 3.
        box->addItem(code, code);
        index = box->count() - 1;
    }
    // This emits currentIndexChanged when the index differs, which is why load() raises loading_
    // around its calls.
    box->setCurrentIndex(index);
}

// Each table row stands for one entry of the queues passed in, in their order. The row number ties
// a row's widgets to its handlers, so rows must not be sorted, inserted or removed while the
// dialog lives.
class RightsEditor : public QDialog {
public:
    // Both queues are read only while the constructor runs; later steps take the names from the
    // table cells.
    RightsEditor(const PELMOQUEUECTL& controls, const PELMOQUEUECMP& fields, QWidget* owner)
        : QDialog(owner),
          process_(norva::clip(suite::PELMO.PROCESO)),
          application_(norva::clip(suite::PELMO.APLICACION)) {
        setObjectName(kEditorName);
        setWindowTitle(QStringLiteral("Seguridad del Procedimiento ") + process_);

        auto* layout = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Procedimiento: ") + process_, this));
        top->addStretch();
        top->addWidget(new QLabel(QStringLiteral("Grupo:"), this));
        group_ = new QComboBox(this);
        group_->setObjectName(QStringLiteral("?Grupo"));
        // The entry for all groups carries an empty string as its data, and that is what group()
        // then passes as the key.
        group_->addItem(QStringLiteral("(Todos los grupos)"), QString());
        // The set sorts the names and drops duplicates, so the current group can be added below
        // whether or not userGroups() already listed it.
        std::set<QString> groups;
        for (const QString& g : userGroups()) groups.insert(g);
        const QString current = norva::clip(suite::PELMO.GRUPO);
        if (!current.isEmpty()) groups.insert(current);
        for (const QString& g : groups) group_->addItem(g, g);
        top->addWidget(group_);
        layout->addLayout(top);

        auto* tabs = new QTabWidget(this);
        controls_ = new QTableWidget(static_cast<int>(controls.size()), 3, this);
        controls_->setObjectName(QStringLiteral("?Controles"));
        controls_->setHorizontalHeaderLabels(
            {QStringLiteral("Control"), QStringLiteral("Tipo"), QStringLiteral("Acción")});
        for (int r = 0; r < controls_->rowCount(); ++r) {
            const QString name = norva::clip(controls[r].NOMBRECONTROL);
            auto* item = new QTableWidgetItem(name);
            // The name is later read back from this cell as the key of the rule, so the user must
            // not be able to edit it.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            controls_->setItem(r, 0, item);
            auto* kind = new QComboBox(controls_);
            // Entries go in before the signals are connected: the first one added becomes current
            // and emits currentIndexChanged.
            kind->addItem(QString(), QString());
            kind->addItem(QStringLiteral("1 - Siempre"), QStringLiteral("1"));
            kind->addItem(QStringLiteral("2 - Al modificar"), QStringLiteral("2"));
            auto* letter = new QComboBox(controls_);
            letter->addItem(QString(), QString());
            letter->addItem(QStringLiteral("D - Deshabilitar"), QStringLiteral("D"));
            letter->addItem(QStringLiteral("O - Ocultar"), QStringLiteral("O"));
            controls_->setCellWidget(r, 1, kind);
            controls_->setCellWidget(r, 2, letter);
            // Each change is stored at once, by the code that opened the editor.
            connect(kind, &QComboBox::currentIndexChanged, this,
                    norva::contextHandler([this, r] { saveControl(r); }));
            // The row number is copied into the handler. Either list stores both codes of the row.
            connect(letter, &QComboBox::currentIndexChanged, this,
                    norva::contextHandler([this, r] { saveControl(r); }));
        }
        controls_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        tabs->addTab(controls_, QStringLiteral("Controles"));

        fields_ = new QTableWidget(static_cast<int>(fields.size()), kFieldColumns, this);
        fields_->setObjectName(QStringLiteral("?Campos"));
        fields_->setHorizontalHeaderLabels(
            {QStringLiteral("Campo"), QStringLiteral("Archivo"), QStringLiteral("Etiqueta"),
             QStringLiteral("Deshabilita"), QStringLiteral("Opcional"), QStringLiteral("Requerido"),
             QStringLiteral("Oculta"), QStringLiteral("Deshabilita al modificar")});
        for (int r = 0; r < fields_->rowCount(); ++r) {
            const QString texts[] = {norva::clip(fields[r].NOMBRECAMPO),
                                     norva::clip(fields[r].ARCHIVO)};
            // Here c is both the index into texts and the column, matching kFieldName 0 and
            // kFieldTable 1.
            for (int c = 0; c < 2; ++c) {
                auto* item = new QTableWidgetItem(texts[c]);
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                fields_->setItem(r, c, item);
            }
            auto* prompt = new QLineEdit(fields_);
            // One less than the declared size of PROMPT: a size of 31 would let 30 characters in.
            // The limit follows the table definition if that changes.
            prompt->setMaxLength(decltype(suite::SSFCTable::PROMPT)::size - 1);
            fields_->setCellWidget(r, kPrompt, prompt);
            // editingFinished comes on Enter or when the focus leaves, so a prompt is stored once
            // per edit and not on every key. Setting the text from load() does not emit it.
            connect(prompt, &QLineEdit::editingFinished, this,
                    norva::contextHandler([this, r] { saveField(r); }));
            // Columns 3 to 7, the five switches, get a check box each.
            for (int c = kDisable; c < kFieldColumns; ++c) {
                auto* box = new QCheckBox(fields_);
                fields_->setCellWidget(r, c, box);
                connect(box, &QCheckBox::toggled, this,
                        norva::contextHandler([this, r] { saveField(r); }));
            }
        }
        // Names and tables as wide as their texts, the prompt takes what is left, and each flag
        // column as wide as its heading.
        QHeaderView* fieldHeader = fields_->horizontalHeader();
        // The call without a column sets every section, so it has to come before the one for the
        // prompt or it would undo that.
        fieldHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
        fieldHeader->setSectionResizeMode(kPrompt, QHeaderView::Stretch);
        tabs->addTab(fields_, QStringLiteral("Campos"));
        layout->addWidget(tabs);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));
        buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("?Close"));
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);

        // Connected after the list is filled, so adding the groups does not start a load for each
        // change of index.
        connect(group_, &QComboBox::currentIndexChanged, this,
                norva::contextHandler([this] { load(); }));
        // With no current group the search is for an empty string and finds the entry for all
        // groups at index 0.
        const int index = group_->findData(current);
        group_->setCurrentIndex(index < 0 ? 0 : index);
        // Needed although the signal is connected: when the index stays at 0 nothing is emitted,
        // and the tables would remain unfilled.
        load();
        resize(760, 480);
    }

private:
    QString group() const { return group_->currentData().toString(); }
    // The cast is unchecked, so the column has to be 1 or 2, where the constructor put combo
    // boxes.
    QComboBox* combo(int row, int column) const {
        return static_cast<QComboBox*>(controls_->cellWidget(row, column));
    }
    // Valid for kDisable to kDisableChanging only; the prompt column holds a line edit and the
    // first two have no cell widget.
    QCheckBox* check(int row, int column) const {
        return static_cast<QCheckBox*>(fields_->cellWidget(row, column));
    }
    QLineEdit* prompt(int row) const {
        return static_cast<QLineEdit*>(fields_->cellWidget(row, kPrompt));
    }

    /// Shows the stored rules of the chosen group.
    void load() {
        // Filling the widgets emits the same signals as a user's change. A handler that runs while
        // this is set returns without storing, so showing a group does not write its rules back
        // half filled.
        loading_ = true;
        for (int r = 0; r < controls_->rowCount(); ++r) {
            const auto [kind, letter] =
                storedControlRule(group(), controls_->item(r, 0)->text(), process_, application_);
            selectCode(combo(r, 1), kind);
            selectCode(combo(r, 2), letter);
        }
        for (int r = 0; r < fields_->rowCount(); ++r) {
            const FieldRule rule = storedFieldRule(group(), fields_->item(r, kFieldName)->text(),
                                                   fields_->item(r, kFieldTable)->text());
            prompt(r)->setText(rule.prompt);
            check(r, kDisable)->setChecked(rule.disable);
            check(r, kOptional)->setChecked(rule.optional);
            check(r, kRequired)->setChecked(rule.required);
            check(r, kHide)->setChecked(rule.hide);
            check(r, kDisableChanging)->setChecked(rule.disableWhileChanging);
        }
        // Cleared only after both tables are filled. A return added above this line would leave
        // every later change unsaved.
        loading_ = false;
    }

    // Stores the row's two codes together, so filling a blank row takes two saves: choosing "1"
    // sends "1" with an empty letter, then choosing "D" sends "1" with "D".
    void saveControl(int r) {
        if (loading_) return;
        if (!setControlRule(group(), controls_->item(r, 0)->text(), process_, application_,
                            combo(r, 1)->currentData().toString(),
                            combo(r, 2)->currentData().toString()))
            refused();
    }

    // Builds a whole rule from the row's widgets, so one toggled box sends the prompt and all five
    // switches. A member added to FieldRule must be read here too, or each save would send its
    // default.
    void saveField(int r) {
        if (loading_) return;
        FieldRule rule;
        rule.prompt = prompt(r)->text();
        rule.disable = check(r, kDisable)->isChecked();
        rule.optional = check(r, kOptional)->isChecked();
        rule.required = check(r, kRequired)->isChecked();
        rule.hide = check(r, kHide)->isChecked();
        rule.disableWhileChanging = check(r, kDisableChanging)->isChecked();
        if (!setFieldRule(group(), fields_->item(r, kFieldName)->text(),
                          fields_->item(r, kFieldTable)->text(), rule))
            refused();
    }

    // Shared by both saves. It only informs the user and leaves the widgets as they were set.
    void refused() {
        norva::message(QStringLiteral("No se pudo guardar la regla."), kEditorName,
                       norva::Icon::Exclamation);
    }

    // Copied when the dialog is built, so rules go on being read and stored for the same process
    // even if the global PELMO record changes while the window is open.
    QString process_, application_;
    QComboBox* group_ = nullptr;
    QTableWidget* controls_ = nullptr;
    QTableWidget* fields_ = nullptr;
    bool loading_ = false;
};

/// The folders to look for documentation in, in order.
QStringList helpFolders() {
    QStringList folders;
    norva::IniManager ini;
    ini.init(QStringLiteral("Norva.INI"));
    const QString configured = ini.fetch(QStringLiteral("Ayuda"), QStringLiteral("HelpDir"), {});
    // A blank setting is left out, since an empty folder name would make the search look in the
    // working directory.
    if (!configured.trimmed().isEmpty()) folders << configured.trimmed();
    // Added in either case, after the configured folder, so a document there takes precedence over
    // one of the same name here.
    folders << norva::layout::helpFolder();
    return folders;
}

}  // namespace

// The result of the dialog is ignored because the changes were stored as they were made.
void PELMO045(const PELMOQUEUECTL& controls, const PELMOQUEUECMP& fields) {
    norva::OwnedDialog<RightsEditor> editor(controls, fields, norva::contextWindow());
    norva::execModal(*editor);
}

// Returns the absolute path of the first readable document, or an empty string when the name is
// refused or no folder has it.
QString helpFile(const QString& builtName) {
    // Built names are a module and a window name joined by '_': nothing that leaves the folder.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    const QString name = norva::clip(builtName);
    // The pattern admits no slash and no leading dot, and refuses an empty name. It does admit
    // dots further on, so "A..B" matches it and is turned away by the second test.
    if (!safe.match(name).hasMatch() || name.contains(QLatin1String(".."))) return {};
    for (const QString& folder : helpFolders()) {
        const QFileInfo file(QDir(folder).filePath(name + QStringLiteral(".md")));
        // A directory or an unreadable file of that name does not end the search; the next folder
        // is tried.
        if (file.isFile() && file.isReadable()) return file.absoluteFilePath();
    }
    return {};
}

void O_TRAERTF(const QString& module, const QString& windowName, const QString& aplicacion,
               const QString& builtName) {
    const QString caption = norva::clip(windowName);
    const QString path = helpFile(builtName);
    QFile file(path);
    // The empty path is tested first, so no open is tried without a name. A file that was found
    // but cannot be opened gets the same message as a missing one.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        norva::message(QStringLiteral("sin documentación"), caption, norva::Icon::Information);
        return;
    }
    norva::OwnedDialog<QDialog> owned(norva::contextWindow());
    QDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("O_TRAERTF"));
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QTextBrowser(&dialog);
    text->setObjectName(QStringLiteral("?Documento"));
    // Set before the text, so relative images and links are looked up beside the document that was
    // found.
    text->setSearchPaths({QFileInfo(path).absolutePath()});
    text->setMarkdown(QString::fromUtf8(file.readAll()));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(700, 520);
    norva::execModal(dialog);
}

// Cancelling returns the given value itself, so a date of 0 stays 0 and does not become today.
norva::Date O_CALENDAR(norva::Date given) {
    norva::OwnedDialog<QDialog> owned(norva::contextWindow());
    QDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("O_CALENDAR"));
    dialog.setWindowTitle(QStringLiteral("Calendario"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("?Calendario"));
    // Month and day names in the windows' language, whatever the system's; the arrows get names
    // a screen reader can read.
    calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Colombia));
    const std::pair<const char*, const char*> arrows[] = {
        {"qt_calendar_prevmonth", "Mes anterior"}, {"qt_calendar_nextmonth", "Mes siguiente"}};
    // The arrows are found by the object names Qt gives them inside the calendar. Where a name is
    // not found, that arrow keeps its defaults.
    for (const auto& [object, text] : arrows)
        if (auto* arrow = calendar->findChild<QAbstractButton*>(QLatin1String(object))) {
            arrow->setAccessibleName(QString::fromUtf8(text));
            arrow->setToolTip(QString::fromUtf8(text));
        }
    // Zero or a negative day counts as no date and is not converted; it and a day that converts to
    // an invalid date both start the calendar at today.
    const QDate start = given > 0 ? norva::dayToDate(given) : QDate();
    calendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Double-clicking a day or pressing Enter on it accepts the dialog, just as the Aceptar button
    // does.
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // The calendar goes with its owner when that closes first.
    if (norva::execModal(dialog) != QDialog::Accepted || !owned) return given;
    // Reached only while the dialog still exists; the calendar is its child and would be gone with
    // it.
    return norva::dateToDay(calendar->selectedDate());
}

}  // namespace pelmo
