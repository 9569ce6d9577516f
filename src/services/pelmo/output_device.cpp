// PELMO55's output device: the dialog that chooses where a report goes and how it looks, its
// unattended form for batch runs, and the counting of a report's pages.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <map>
#include <mutex>

#include "platform/core/errors.h"
#include "platform/core/interaction.h"
#include "platform/core/output_file.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "platform/ui/modal_wait.h"
#include "platform/ui/report/report_layout.h"
#include "platform/ui/report/report_output.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"
#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace pelmo {

namespace {

// These names are at once the texts of the destination list, the values of PELMO.DESTINO and what
// Norva.INI keeps, so changing one makes load() miss a choice saved earlier.
const QString kSection = QStringLiteral("Impresion");
const QString kDisk = QStringLiteral("Disco");
const QString kExport = QStringLiteral("Archivo");
const QString kPrinter = QStringLiteral("Impresora");
const QString kMetaFile = QStringLiteral("MetaFile");
const QString kEmail = QStringLiteral("Email");

/// The destinations that write files named by PELMO:TMPFILE: a PDF, the export file, or the
/// page images (also for mail).
bool isFileDestination(const QString& dest) {
    return dest == kDisk || dest == kExport || dest == kMetaFile || dest == kEmail;
}

/// Why the files a destination writes under `file` cannot be written (a name the system cuts
/// or refuses, a control character, the database); empty when they can.
QString refusedFiles(const QString& dest, const QString& file) {
    // Collects the names with their endings: for "Email" the stem "rep" gives rep.wsy, rep001.wmf
    // and rep.pdf, and the first one refused gives the reason. A printer matches no branch, so the
    // list stays empty and neither check below applies.
    QStringList names;
    if (dest == kDisk)
        names << file;
    else if (dest.compare(kExport, Qt::CaseInsensitive) == 0)
        names << file + QStringLiteral(".syt");
    else if (dest.compare(kMetaFile, Qt::CaseInsensitive) == 0)
        names << file + QStringLiteral(".wsy") << pageImageName(file, 1);
    else if (dest.compare(kEmail, Qt::CaseInsensitive) == 0)
        names << file + QStringLiteral(".wsy") << pageImageName(file, 1)
              << file + QStringLiteral(".pdf");
    for (const QString& name : names) {
        const QString why = norva::outputRefusal(name);
        if (!why.isEmpty()) return why;
    }
    // The setting holds the whole name or refuses it: a cut name would be another file.
    constexpr int longest = decltype(suite::PelmoGlobals::TMPFILE)::size - 1;
    // The limit comes from the member's own declaration, so widening TMPFILE moves it too. It is
    // compared with `file` without endings, because that is what the setting stores.
    if (!names.isEmpty() && file.size() > longest)
        return QStringLiteral(
                   "El nombre del archivo %1 tiene %2 caracteres: el sistema admite "
                   "hasta %3.")
            .arg(file)
            .arg(file.size())
            .arg(longest);
    return {};
}

// The device stays set until setUnattendedDevice() replaces or clears it; O_GETDEV() only reads
// it, so one setting serves every report of a batch.
std::optional<UnattendedDevice>& unattended() {
    static std::optional<UnattendedDevice> device;
    return device;
}

/// The report's own name as a file name: "norva:rptOCP" gives "norva_rptOCP".
QString reportFileName() {
    QString name = norva::clip(suite::PELMO.PROCESO);
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    return name.isEmpty() ? QStringLiteral("reporte") : name;
}

/// The font settings as the runtime keeps them.
struct FontChoice {
    bool on = false;
    QString typeface = QStringLiteral("Arial");
    int size = 8;
    // One number packs the weight and the effects: the low twelve bits (0x0fff) are the weight,
    // and italic, underline and strikeout are flags added to it.
    int style = norva::report::fontstyle::Regular;
    int color = 0;

    QFont font() const {
        QFont f(typeface, size);
        // The mask drops the flags before the weight is compared. A stored weight of 600 counts as
        // bold and 500 does not.
        f.setBold((style & 0x0fff) >= 600);
        f.setItalic(style & norva::report::fontstyle::Italic);
        f.setUnderline(style & norva::report::fontstyle::Underline);
        f.setStrikeOut(style & norva::report::fontstyle::Strikeout);
        return f;
    }
    void take(const QFont& f) {
        // QFont::pointSize() is -1 for a font sized in pixels, so such a font falls back to 8
        // points. `on` and `color` are left alone because a QFont carries neither.
        typeface = f.family();
        size = f.pointSize() > 0 ? f.pointSize() : 8;
        style = (f.bold() ? norva::report::fontstyle::Bold : norva::report::fontstyle::Regular) |
                (f.italic() ? norva::report::fontstyle::Italic : 0) |
                (f.underline() ? norva::report::fontstyle::Underline : 0) |
                (f.strikeOut() ? norva::report::fontstyle::Strikeout : 0);
    }
    QString text() const {
        // Only for display: Arial in 8 points with weight 700 and the italic flag gives "Arial 8
        // negrilla cursiva". Underline and strikeout are kept in `style` but not shown.
        return QStringLiteral("%1 %2%3%4")
            .arg(typeface)
            .arg(size)
            .arg((style & 0x0fff) >= 600 ? QStringLiteral(" negrilla") : QString())
            .arg(style & norva::report::fontstyle::Italic ? QStringLiteral(" cursiva") : QString());
    }
};

/// Fills the print settings that do not depend on the dialog.
void fillCommonSettings() {
    suite::PELMO.GENPRINT = norva::report::genericPrinterName();
    if (suite::PELMO.COMPANIA.isBlank()) suite::PELMO.COMPANIA = norva::clip(suite::GLO.EMPRESA);
}

// load() fills the controls from Norva.INI; while the window is open the controls, `files_` and
// `font_` hold the choices; accept() checks them and stores them in PELMO, the printer setup and
// Norva.INI.
class OutputDeviceWindow : public norva::WindowManager {
public:
    OutputDeviceWindow() : WindowManager(QStringLiteral("Pelmo:O_GetDev")) {
        ini_.init(QStringLiteral("Norva.INI"));
        printers_ = norva::report::availablePrinters();
        QStringList items = printers_;
        items << kDisk << kExport << kMetaFile << kEmail;
        norva::WindowDescription d;
        d.process = procedureName();
        d.title = QStringLiteral("Dispositivo de Salida");
        d.helpId = d.process;
        d.dropList(QStringLiteral("?Destino"), QStringLiteral("Destino :"),
                   norva::local(QStringLiteral("PELMO:DESTINO")), items, items)
            .withHint(QStringLiteral("Impresora, Disco (archivo PDF), Archivo (exportación), "
                                     "MetaFile (imágenes de página) o Email (correo)"));
        // Without a printer the list holds only the files; the window says why.
        if (printers_.isEmpty())
            d.label(QStringLiteral("?SinImpresoras"),
                    QStringLiteral("No hay impresoras instaladas"));
        d.entry(QStringLiteral("?Archivo"), QStringLiteral("Archivo :"),
                // One more than a name may hold: a longer name is refused, never cut to fit.
                norva::local(QStringLiteral("PELMO:TMPFILE")),
                QStringLiteral("@s%1").arg(norva::longestOutputName() + 1))
            .withHint(QStringLiteral("Archivo de salida"))
            .withLookup(QStringLiteral("?BuscarArchivo"), norva::CodeCheck{}, false);
        d.entry(QStringLiteral("?Copias"), QStringLiteral("Copias :"),
                norva::local(QStringLiteral("PELMO:NCOPIAS")), QStringLiteral("@n3"))
            .withHint(QStringLiteral("Número de copias"));
        d.check(QStringLiteral("?Horizontal"), QStringLiteral("Horizontal"),
                norva::local(QStringLiteral("PELMO:LANDSCAPE")), 1, 0)
            .withHint(QStringLiteral("Imprime la hoja horizontal"));
        d.check(QStringLiteral("?Fuente"), QStringLiteral("Fuente propia para todo el reporte"),
                norva::local(QStringLiteral("PELMO:SLCFONT")), 1, 0);
        d.entry(QStringLiteral("?Letra"), QStringLiteral("Fuente :"),
                norva::local(QStringLiteral("PELMO:TYPEFACE")), QStringLiteral("@s40"))
            .withLookup(QStringLiteral("?ElegirFuente"), norva::CodeCheck{}, false);
        d.entry(QStringLiteral("?Logo"), QStringLiteral("Logo :"),
                norva::local(QStringLiteral("PELMO:LOGO")), QStringLiteral("@s255"))
            .withHint(QStringLiteral("Imagen del logo en el encabezado"))
            .withLookup(QStringLiteral("?BuscarLogo"), norva::CodeCheck{}, false);
        d.button(QStringLiteral("?OK"), QStringLiteral("Aceptar")).withIcon("Aceptar.ICO");
        d.button(QStringLiteral("?Cancel"), QStringLiteral("Cancelar"))
            .withIcon("cancelar.ico")
            .withRole(norva::ButtonRole::Cancel);
        // The order matters: load() looks its controls up by name, and they exist only once
        // build() has made them.
        build(d);
        load();
    }

protected:
    norva::EventResult TakeAccepted(const QString& control) override {
        if (control == QLatin1String("?Destino")) {
            showFileOfDestination();
        } else if (control == QLatin1String("?BuscarArchivo")) {
            const QString chosen = norva::chooseSaveFile(dialog(), title(), text("?Archivo"));
            if (!chosen.isEmpty()) setText(QStringLiteral("?Archivo"), chosen);
        } else if (control == QLatin1String("?ElegirFuente")) {
            QFont f = font_.font();
            if (norva::chooseFont(dialog(), &f)) {
                font_.take(f);
                setText(QStringLiteral("?Letra"), font_.text());
            }
        } else if (control == QLatin1String("?BuscarLogo")) {
            const QString chosen = norva::chooseOpenFile(
                dialog(), title(), text("?Logo"), QStringLiteral("Imágenes (*.png *.jpg *.bmp)"));
            if (!chosen.isEmpty()) setText(QStringLiteral("?Logo"), chosen);
        } else if (control == QLatin1String("?OK")) {
            accept();
        } else {
            return WindowManager::TakeAccepted(control);
        }
        return norva::EventResult::Handled;
    }

private:
    QString destination() const { return text(QStringLiteral("?Destino")); }
    bool checked(const QString& name) const {
        auto* box = qobject_cast<QCheckBox*>(control(name));
        return box && box->isChecked();
    }
    void setChecked(const QString& name, bool on) {
        if (auto* box = qobject_cast<QCheckBox*>(control(name))) box->setChecked(on);
    }
    // Each file destination has its own key, so a PDF name and an image stem do not replace each
    // other. The last line also catches printers, so callers ask only for file destinations.
    QString fileKey(const QString& dest) const {
        if (dest == kExport) return QStringLiteral("ArchivoExportacion");
        if (dest == kMetaFile) return QStringLiteral("ArchivoImagenes");
        if (dest == kEmail) return QStringLiteral("ArchivoCorreo");
        return QStringLiteral("ArchivoDisco");
    }
    QString defaultFile(const QString& dest) const {
        // A PDF file; the others are stems that get their own endings.
        const QString stem = QDir(norva::documentsFolder()).filePath(reportFileName());
        // For the process "norva:rptOCP" this gives norva_rptOCP.pdf in the documents folder for
        // "Disco", and norva_rptOCP without an ending for the other three.
        return dest == kDisk ? stem + QStringLiteral(".pdf") : stem;
    }

    void load() {
        const QString saved = ini_.fetch(kSection, QStringLiteral("Destino"));
        // A saved printer may have been removed since; findText() then gives -1 and this fallback
        // is used: the current printer if it is listed, else "Disco" when there are no printers,
        // else the first printer.
        const QString fallback =
            printers_.contains(norva::report::PrinterSetup::current().printerName())
                ? norva::report::PrinterSetup::current().printerName()
            : printers_.isEmpty() ? kDisk
                                  : printers_.front();
        auto* box = qobject_cast<QComboBox*>(control(QStringLiteral("?Destino")));
        const int index = box->findText(saved);
        box->setCurrentIndex(index >= 0 ? index : box->findText(fallback));
        // Has to run before showFileOfDestination(), which takes the name out of `files_`. The
        // keys hold no report name, so a file accepted for one report is offered again for the
        // next.
        for (const QString& dest : {kDisk, kExport, kMetaFile, kEmail})
            files_[dest] = ini_.fetch(kSection, fileKey(dest), defaultFile(dest));
        showFileOfDestination();
        setText(QStringLiteral("?Copias"), ini_.fetch(kSection, QStringLiteral("Copias"), "1"));
        setChecked(QStringLiteral("?Horizontal"),
                   ini_.fetch(kSection, QStringLiteral("Horizontal")) == QLatin1String("1"));
        font_.on = ini_.fetch(kSection, QStringLiteral("Fuente")) == QLatin1String("1");
        font_.typeface = ini_.fetch(kSection, QStringLiteral("Letra"), font_.typeface);
        font_.size = ini_.fetch(kSection, QStringLiteral("Tamano"), "8").toInt();
        font_.style = ini_.fetch(kSection, QStringLiteral("Estilo"), "400").toInt();
        font_.color = ini_.fetch(kSection, QStringLiteral("Color"), "0").toInt();
        setChecked(QStringLiteral("?Fuente"), font_.on);
        setText(QStringLiteral("?Letra"), font_.text());
        // The box shows a description such as "Arial 8 negrilla", which nothing reads back into
        // `font_`, so typing is blocked and the font changes only through its chooser.
        if (auto* letter = qobject_cast<QLineEdit*>(control(QStringLiteral("?Letra"))))
            letter->setReadOnly(true);
        setText(QStringLiteral("?Logo"), ini_.fetch(kSection, QStringLiteral("Logo")));
    }

    void showFileOfDestination() {
        const QString dest = destination();
        const bool toFile = isFileDestination(dest);
        // The text typed so far is saved under the destination being left before the box is
        // overwritten, so going from "Disco" to "Email" and back brings the typed PDF name back.
        // On the first call `lastFileDestination_` is empty and nothing is saved, so the blank box
        // does not replace a loaded name.
        if (!lastFileDestination_.isEmpty())
            files_[lastFileDestination_] = text(QStringLiteral("?Archivo"));
        if (toFile) {
            setText(QStringLiteral("?Archivo"), files_[dest]);
            lastFileDestination_ = dest;
        } else {
            // Without this, the next change would save the emptied box as the name of the last
            // file destination.
            lastFileDestination_.clear();
            setText(QStringLiteral("?Archivo"), QString());
        }
        setEnabled(QStringLiteral("?Archivo"), toFile);
    }

    // The checks come first and return at the first problem, with the control concerned selected.
    // This function has stored nothing by then, so a refused entry does not leave half of the
    // settings changed.
    void accept() {
        const QString dest = destination();
        const bool toFile = isFileDestination(dest);
        const QString file = text(QStringLiteral("?Archivo")).trimmed();
        if (toFile && file.isEmpty()) {
            norva::message(QStringLiteral("Indique el archivo de salida"), title(),
                           norva::Icon::Exclamation);
            select(QStringLiteral("?Archivo"));
            return;
        }
        if (toFile) {
            const QString refused = refusedFiles(dest, file);
            if (!refused.isEmpty()) {
                norva::message(refused, title(), norva::Icon::Exclamation);
                select(QStringLiteral("?Archivo"));
                return;
            }
        }
        bool number = false;
        const int copies = text(QStringLiteral("?Copias")).trimmed().toInt(&number);
        // `number` is false for empty or non-numeric text, where toInt() gives 0; the upper bound
        // matches the three digits of the entry's picture "@n3".
        if (!number || copies < 1 || copies > 999) {
            norva::message(QStringLiteral("El número de copias va de 1 a 999"), title(),
                           norva::Icon::Exclamation);
            select(QStringLiteral("?Copias"));
            return;
        }
        font_.on = checked(QStringLiteral("?Fuente"));
        const bool landscape = checked(QStringLiteral("?Horizontal"));
        const QString logo = text(QStringLiteral("?Logo")).trimmed();

        // PELMO gets the general word "Impresora", while the chosen printer's name goes to the
        // printer setup and to Norva.INI, where load() can match it with the list again. A file
        // destination empties the setup's printer name.
        suite::PELMO.DESTINO = toFile ? dest : kPrinter;
        suite::PELMO.TMPFILE = toFile ? file : QString();
        suite::PELMO.NCOPIAS = copies;
        suite::PELMO.LANDSCAPE = landscape ? 1 : 0;
        suite::PELMO.SLCFONT = font_.on ? 1 : 0;
        suite::PELMO.TYPEFACE = font_.typeface;
        suite::PELMO.FONTSIZE = font_.size;
        suite::PELMO.FONTSTYLE = font_.style;
        suite::PELMO.FONTCOLOR = font_.color;
        suite::PELMO.LOGO = logo;
        fillCommonSettings();
        norva::report::PrinterSetup& printer = norva::report::PrinterSetup::current();
        printer.printer = toFile ? QString() : dest;
        printer.toFile = false;
        printer.fileName.clear();
        printer.copies = copies;

        ini_.update(kSection, QStringLiteral("Destino"), dest);
        // For a printer fileKey() would give "ArchivoDisco", and the empty box would wipe the
        // saved PDF name. Names typed for destinations other than the accepted one stay in
        // `files_` and are lost with the window.
        if (toFile) ini_.update(kSection, fileKey(dest), file);
        ini_.update(kSection, QStringLiteral("Copias"), QString::number(copies));
        ini_.update(kSection, QStringLiteral("Horizontal"), landscape ? "1" : "0");
        ini_.update(kSection, QStringLiteral("Fuente"), font_.on ? "1" : "0");
        ini_.update(kSection, QStringLiteral("Letra"), font_.typeface);
        ini_.update(kSection, QStringLiteral("Tamano"), QString::number(font_.size));
        ini_.update(kSection, QStringLiteral("Estilo"), QString::number(font_.style));
        ini_.update(kSection, QStringLiteral("Color"), QString::number(font_.color));
        ini_.update(kSection, QStringLiteral("Logo"), logo);
        // O_GETDEV() tells acceptance by this value alone; without it an accepted choice would
        // count as cancelled.
        setResponse(norva::RequestCompleted);
        post(norva::EventKind::CloseWindow);
    }

    norva::IniManager ini_;
    QStringList printers_;
    std::map<QString, QString> files_;
    // The file destination whose name the box now shows; empty while a printer is chosen.
    QString lastFileDestination_;
    FontChoice font_;
};

// Guards the map of pageCounts(); CONTEOPAGINAS() and countedPages() both hold it for as long as
// they use an entry.
std::mutex pagesMutex;
std::map<QString, PageCount>& pageCounts() {
    static std::map<QString, PageCount> counts;
    return counts;
}

}  // namespace

void setUnattendedDevice(const std::optional<UnattendedDevice>& device) { unattended() = device; }

bool unattendedOutput() { return unattended().has_value(); }

void O_GETDEV() {
    // Does the work of accept() without a window: the names are tested first, and a refusal ends
    // as a cancelled dialog does, before PELMO is changed.
    if (const std::optional<UnattendedDevice>& device = unattended()) {
        const QString refused = refusedFiles(device->destino, device->tmpfile);
        if (!refused.isEmpty()) {
            norva::message(refused, QStringLiteral("Dispositivo de Salida"),
                           norva::Icon::Exclamation);
            norva::GlobalRequest = norva::RequestCancelled;
            return;
        }
        suite::PELMO.DESTINO = device->destino;
        suite::PELMO.TMPFILE = device->tmpfile;
        suite::PELMO.NCOPIAS = std::max(1, device->copies);
        suite::PELMO.LANDSCAPE = device->landscape ? 1 : 0;
        suite::PELMO.SLCFONT = 0;
        norva::IniManager ini;
        ini.init(QStringLiteral("Norva.INI"));
        // The logo is the one choice taken from what the dialog saved, since UnattendedDevice has
        // no member for it.
        suite::PELMO.LOGO = ini.fetch(kSection, QStringLiteral("Logo"));
        fillCommonSettings();
        norva::report::PrinterSetup& printer = norva::report::PrinterSetup::current();
        printer.printer.clear();
        printer.toFile = false;
        printer.copies = suite::PELMO.NCOPIAS;
        norva::GlobalRequest = 0;
        return;
    }
    OutputDeviceWindow window;
    norva::GlobalRequest = window.run() == norva::RequestCompleted ? 0 : norva::RequestCancelled;
}

void CONTEOPAGINAS(const QString& pageFile, int total, int page) {
    const QString process = norva::clip(suite::PELMO.PROCESO);
    const QFileInfo file(norva::clip(pageFile));
    std::lock_guard lock(pagesMutex);
    PageCount& count = pageCounts()[process];
    // The reset comes before the total is set. For three pages whose second file is empty, one run
    // gives counted 2 and total 3; without the reset a second run of the same process would go on
    // to counted 4.
    if (page <= 1) count = PageCount{};
    count.total = total;
    if (file.isFile() && file.isReadable() && file.size() > 0) ++count.counted;
}

PageCount countedPages(const QString& process) {
    std::lock_guard lock(pagesMutex);
    // find() is used rather than operator[], so asking for a process that has no count adds no
    // entry and gives 0 of 0. The result is a copy, which stays valid after the lock is released.
    const auto it = pageCounts().find(norva::clip(process));
    return it == pageCounts().end() ? PageCount{} : it->second;
}

}  // namespace pelmo
