// PELMO55:WINEXPEXCEL: the export dialog that picks the format and the file and writes it.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "platform/core/interaction.h"
#include "platform/ui/modal_wait.h"
#include "services/pelmo/table_export.h"

namespace pelmo {

namespace {

// Writes a table of rows to a file in a format the user picks. WINEXPEXCEL turns a positional
// parameter queue into proposals, builds the table and stops early when it has no rows. The dialog
// then does the export itself: it asks before replacing a file, calls writeExport and accepts only
// after that succeeds, so a refused or failed attempt leaves it open for another try. The table
// belongs to WINEXPEXCEL and has to outlive the dialog, which only refers to it.
const QString kCaption = QStringLiteral("Exportar");

class ExportDialog : public QDialog {
public:
    ExportDialog(const ExportTable& table, const QList<ExportFormat>& formats,
                 ExportFormat proposed, const QString& stem, const ExportOptions& options,
                 bool openAfter, QWidget* owner)
        : QDialog(owner), table_(table), stem_(stem), options_(options) {
        setObjectName(QStringLiteral("WINEXPEXCEL"));
        setWindowTitle(options.title.isEmpty() ? kCaption
                                               : kCaption + QStringLiteral(" - ") + options.title);
        auto* form = new QFormLayout(this);
        form->addRow(new QLabel(
            QStringLiteral("%1 filas de %2 columnas").arg(table.rows.size()).arg(table.columns()),
            this));
        format_ = new QComboBox(this);
        format_->setObjectName(QStringLiteral("?Formato"));
        // The format's own value is kept as the entry's data, because the list may hold only some
        // formats and in any order, so an index would not identify one.
        for (ExportFormat f : formats) format_->addItem(exportFormatName(f), static_cast<int>(f));
        // indexOf gives -1 for a format that is not offered, and the maximum turns that into 0,
        // the first entry.
        format_->setCurrentIndex(std::max<int>(0, formats.indexOf(proposed)));
        form->addRow(QStringLiteral("Formato:"), format_);

        auto* fileRow = new QHBoxLayout;
        // format() reads the current entry of the list, so the list must be filled and its index
        // set before this line.
        file_ = new QLineEdit(exportFileName(stem, format()), this);
        file_->setObjectName(QStringLiteral("?Archivo"));
        fileRow->addWidget(file_);
        auto* browse = new QPushButton(QStringLiteral("Examinar..."), this);
        browse->setObjectName(QStringLiteral("?Examinar"));
        fileRow->addWidget(browse);
        form->addRow(QStringLiteral("Archivo:"), fileRow);

        separator_ = new QLineEdit(options.separator, this);
        separator_->setObjectName(QStringLiteral("?Separador"));
        separator_->setMaxLength(3);
        form->addRow(QStringLiteral("Separador (ASCII):"), separator_);
        headings_ = new QCheckBox(QStringLiteral("Incluir los títulos de las columnas"), this);
        headings_->setObjectName(QStringLiteral("?Titulos"));
        headings_->setChecked(options.headings);
        form->addRow(headings_);
        open_ = new QCheckBox(QStringLiteral("Abrir el archivo al terminar"), this);
        open_->setObjectName(QStringLiteral("?Abrir"));
        open_->setChecked(openAfter);
        form->addRow(open_);

        auto* buttons = new QDialogButtonBox(this);
        auto* ok = buttons->addButton(QStringLiteral("Exportar"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("?Exportar"));
        ok->setDefault(true);
        auto* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("?Cancelar"));
        form->addRow(buttons);

        // Choosing the file and exporting ask their questions and write from the code that
        // opened the dialog.
        connect(format_, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
        connect(browse, &QPushButton::clicked, this,
                norva::contextHandler([this] { chooseFile(); }));
        // Tied to exportNow() and not to accept(): the button's accept role alone does not close
        // the dialog here, so a failed export can keep it open.
        connect(ok, &QPushButton::clicked, this, norva::contextHandler([this] { exportNow(); }));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // The index was set before the signal was connected, so this first call is what brings the
        // separator's enabled state in line with the proposed format.
        formatChanged();
        resize(560, sizeHint().height());
    }

private:
    ExportFormat format() const {
        return static_cast<ExportFormat>(format_->currentData().toInt());
    }

    void formatChanged() {
        // The file keeps its folder and name and takes the format's extension.
        QString base = file_->text().trimmed();
        // All five formats are tried, not just those offered, so a known extension typed by hand
        // is replaced as well.
        for (ExportFormat f : {ExportFormat::Html, ExportFormat::Excel, ExportFormat::Word,
                               ExportFormat::Ascii, ExportFormat::Xml}) {
            // An empty stem is passed to get the extension alone, which is then cut from the end
            // of the name in any letter case.
            const QString suffix = exportFileName(QString(), f);
            if (base.endsWith(suffix, Qt::CaseInsensitive)) base.chop(suffix.size());
        }
        // With nothing left of the name, the stem given by the caller is used again.
        file_->setText(exportFileName(base.isEmpty() ? stem_ : base, format()));
        // Disabling keeps the text, so the separator is still there when the user comes back to
        // ASCII.
        separator_->setEnabled(format() == ExportFormat::Ascii);
    }

    void chooseFile() {
        const QString chosen = norva::chooseSaveFile(this, kCaption, file_->text());
        // An empty answer leaves the file name as it was.
        if (!chosen.isEmpty()) file_->setText(chosen);
    }

    // Each return before the end leaves the dialog open with the user's entries in place.
    void exportNow() {
        const QString file = file_->text().trimmed();
        if (file.isEmpty()) {
            norva::message(QStringLiteral("Indique el archivo."), kCaption,
                           norva::Icon::Exclamation);
            return;
        }
        if (QFileInfo::exists(file) &&
            norva::message(
                QStringLiteral("El archivo %1 ya existe. ¿Desea reemplazarlo?").arg(file), kCaption,
                norva::Icon::Question, norva::button::Yes | norva::button::No,
                norva::button::No) != norva::button::Yes)
            return;
        // Works on a copy, so a second try starts from the caller's options again.
        ExportOptions options = options_;
        // An emptied field falls back to a semicolon. The text is not trimmed, so a space or a tab
        // can serve as separator.
        options.separator = separator_->text().isEmpty() ? QStringLiteral(";") : separator_->text();
        options.headings = headings_->isChecked();
        // An empty string means success; anything else is the text shown to the user.
        const QString error = writeExport(format(), table_, file, options);
        if (!error.isEmpty()) {
            norva::message(error, kCaption, norva::Icon::Exclamation);
            return;
        }
        norva::message(
            QStringLiteral("Se exportaron %1 filas a %2.").arg(table_.rows.size()).arg(file),
            kCaption, norva::Icon::Information);
        // The user may have typed a name without a folder, and a file URL needs the full path.
        if (open_->isChecked())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
        // This makes WINEXPEXCEL return true, so it must stay behind the successful write.
        accept();
    }

    // A reference, not a copy: the table passed to the constructor must live as long as the
    // dialog.
    const ExportTable& table_;
    QString stem_;
    // Title and name pass through to writeExport unchanged; separator and headings are replaced by
    // what the widgets hold.
    ExportOptions options_;
    QComboBox* format_;
    QLineEdit* file_;
    QLineEdit* separator_;
    QCheckBox* headings_;
    QCheckBox* open_;
};

}  // namespace

// Returns true only when the dialog was accepted; an empty table and a cancelled dialog both give
// false.
bool WINEXPEXCEL(const QHLQUEUE& qhl, const QDATQUEUE& qdat, const QQUEUE& q, const QString& stem,
                 const QString& title) {
    // Positions count from 1, and one past the end reads as empty. With three entries,
    // parameter(3) reads q[2] and parameter(8) gives an empty string, so callers may leave out
    // trailing parameters.
    auto parameter = [&q](int position) {
        return position <= static_cast<int>(q.size()) ? q[position - 1].FIELDPAR.str().trimmed()
                                                      : QString();
    };
    QList<ExportFormat> formats;
    for (const QString& name : parameter(8).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        ExportFormat f;
        // Names that are not recognised and repeats are dropped; the rest keep the order given,
        // and the first becomes the default proposal.
        if (exportFormatOf(name, &f) && !formats.contains(f)) formats << f;
    }
    if (formats.isEmpty())
        formats = {ExportFormat::Html, ExportFormat::Excel, ExportFormat::Word, ExportFormat::Ascii,
                   ExportFormat::Xml};
    ExportFormat proposed = formats.first();
    ExportFormat asked;
    // asked has no value until exportFormatOf succeeds, so the test of the list must stay on the
    // right of the &&.
    if (exportFormatOf(parameter(1), &asked) && formats.contains(asked)) proposed = asked;

    ExportOptions options;
    options.title = norva::clip(title);
    if (!parameter(2).isEmpty()) options.separator = parameter(2);
    // Headings are on unless the parameter is exactly "0", so leaving it out keeps them. Opening
    // the file afterwards works the other way and needs exactly "1".
    options.headings = parameter(5) != QLatin1String("0");
    if (!parameter(9).isEmpty()) options.name = parameter(9);

    // Declared before the dialog, so it is destroyed after it and the dialog's reference stays
    // valid.
    const ExportTable table = exportTable(qhl, qdat);
    if (table.rows.empty()) {
        norva::message(QStringLiteral("No hay datos para exportar."), kCaption,
                       norva::Icon::Information);
        return false;
    }
    norva::OwnedDialog<ExportDialog> dialog(table, formats, proposed, norva::clip(stem), options,
                                            parameter(7) == QLatin1String("1"),
                                            norva::contextWindow());
    return norva::execModal(*dialog) == QDialog::Accepted;
}

}  // namespace pelmo
