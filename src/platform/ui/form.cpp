// The update form: fields and their buffers, priming, required fields, saving and field history.
#include "platform/ui/form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "platform/ui/lookup_protocol.h"
#include "platform/ui/window_description.h"

namespace norva {

namespace {

/// The last value saved per procedure and field, process-wide.
QHash<QString, QString>& historyStore() {
    // Created on first use and shared by the forms of the process. The keys are the procedure
    // name, a bar and the field name in capitals, so one procedure's fields do not mix with
    // another's.
    static QHash<QString, QString> store;
    return store;
}

const QKeySequence historyKey(Qt::CTRL | Qt::Key_H);

/// The buffer a list primed for the insert form it is opening (see keepPrimedBuffer).
/// (The context's own: a list of another window priming its form is not this one's.)
const ContextLocal<Table*> primedBuffer;

/// Whether a picture reads typed text through deformat (number, date and time pictures).
bool parsedPicture(const QString& picture) {
    const PictureKind kind = pictureKind(picture);
    return !picture.isEmpty() && kind != PictureKind::Text;
}

/// Characters a text column holds (a CSTRING one fewer than its width); 0 for other columns.
int textCapacity(const Table& t, int column) {
    const ColumnDef& c = t.def().columns.at(static_cast<size_t>(column));
    if (c.type == ColumnType::CString) return std::max(c.size - 1, 0);
    if (c.type == ColumnType::String) return c.size;
    return 0;
}

QString number(double value) { return QString::number(value, 'g', 15); }

}  // namespace

Form::Form(Table& buffer, const QString& procedureName, QWidget* parent)
    : WindowManager(procedureName, parent),
      buffer_(buffer),
      deleteQuestion_(QStringLiteral("¿Desea borrar este registro?")),
      deleteCaption_(QStringLiteral("Confirmar borrado")) {
    new QVBoxLayout(dialog());
    setTitle(QStringLiteral("Update Record"));
}

Form::~Form() = default;

void Form::bindField(const QString& name, const QString& prompt, QWidget* widget,
                     const Binding& binding, const QString& picture, const QVariant& trueValue,
                     const QVariant& falseValue, const QStringList& values, int defaultItem) {
    // A null column makes this a window-local field: the table stays null and the column is -1,
    // and the later reads and writes test the table pointer to choose between the two.
    Table* table = binding.column.isNull() ? nullptr : &binding.column.buffer();
    const int column = table ? binding.column.index() : -1;
    fields_.push_back({name,
                       prompt,
                       table,
                       column,
                       binding.local,
                       picture,
                       widget,
                       trueValue,
                       falseValue,
                       values,
                       defaultItem,
                       {}});
}

void Form::addButtons() {
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), dialog());
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), dialog());
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(cancel);
    // The cast relies on the vertical layout the constructor installed; replacing the dialog's
    // layout with another type would break it.
    static_cast<QVBoxLayout*>(dialog()->layout())->addLayout(row);
    add(QStringLiteral("?OK"), ok);
    add(QStringLiteral("?Cancel"), cancel);
    setOkControl(QStringLiteral("?OK"));
    setCancelControl(QStringLiteral("?Cancel"));
}

// ---- Fields and buffers

QString Form::fieldText(const Field& f) const {
    if (auto* e = qobject_cast<QLineEdit*>(f.widget)) return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(f.widget)) return p->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(f.widget)) {
        const int i = c->currentIndex();
        // The values run parallel to the items, so the one at the current index is the field's
        // text. Without a value for that index, as in a list given only texts, the visible text is
        // used.
        return i >= 0 && i < f.values.size() ? f.values[i] : c->currentText();
    }
    if (auto* b = qobject_cast<QCheckBox*>(f.widget))
        return (b->isChecked() ? f.trueValue : f.falseValue).toString();
    return {};
}

void Form::setFieldText(const Field& f, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(f.widget)) {
        e->setText(text);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(f.widget)) {
        p->setPlainText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(f.widget)) {
        // Tries an exact value first, then one that matches without regard to case, then an item's
        // text. With values "A" and "B", the text "b" fails the first test and selects index 1 in
        // the loop.
        int i = f.values.indexOf(text);
        for (int v = 0; i < 0 && v < f.values.size(); ++v)
            if (clip(f.values[v]).compare(clip(text), Qt::CaseInsensitive) == 0) i = v;
        if (i < 0) i = c->findText(text);
        // If nothing matched, the default item is selected; its usual -1 leaves the list with no
        // selection.
        c->setCurrentIndex(i >= 0 ? i : f.defaultItem);
    } else if (auto* b = qobject_cast<QCheckBox*>(f.widget)) {
        // Only the exact true value ticks the box. Any other content, empty or unexpected, shows
        // as unticked.
        b->setChecked(text == f.trueValue.toString());
    }
}

// Compares the widget with the text last shown or stored, not with the buffer. This lets
// storeField() leave alone a column that a rule changed while the user did not touch the field.
bool Form::changed(const Field& f) const { return fieldText(f) != f.shown; }

QVariant Form::valueOf(const Field& f) const {
    return f.table ? f.table->value(f.column) : local(f.local);
}

void Form::setValueOf(const Field& f, const QVariant& value) {
    if (f.table)
        f.table->setValue(f.column, value);
    else
        setLocal(f.local, value);
}

// A window-local value is a number when its picture is one.
bool Form::numeric(const Field& f) const {
    if (f.table) return f.table->def().columns.at(static_cast<size_t>(f.column)).isNumeric();
    return pictureKind(f.picture) == PictureKind::Number;
}

// An unchanged text always fits: it is what the buffer's value showed as. deformat answers an
// empty text for input that does not fit the picture; a number without a picture must read as one.
bool Form::fits(const Field& f) const {
    if (!changed(f)) return true;
    const QString text = fieldText(f);
    if (parsedPicture(f.picture)) return !deformat(text, f.picture).isEmpty();
    // Blank text is accepted here, and storeField() then stores it as 0. Rejecting blanks is left
    // to the required-field test.
    if (!numeric(f) || text.trimmed().isEmpty()) return true;
    bool ok = false;
    // This conversion follows the C locale whatever the user's settings: "12.5" reads as a number
    // and "12,5" does not.
    text.trimmed().toDouble(&ok);
    return ok;
}

bool Form::refusedForSign(const Field& f) const {
    return parsedPicture(f.picture) && tryDeformat(fieldText(f), f.picture).negative;
}

QString Form::refusal(const Field& f) const {
    // A field the user cannot reach is not asked for; neither is one a view or delete shows.
    if (!isVisible(f.name) || !isEnabled(f.name)) return {};
    const QString text = fieldText(f);
    const QString prompt = promptOf(f);
    if (f.table && !numeric(f) && !parsedPicture(f.picture)) {
        const int capacity = textCapacity(*f.table, f.column);
        if (capacity > 0 && characterCount(clip(text)) > capacity)
            return QStringLiteral("El texto del campo %1 tiene más de %2 caracteres")
                .arg(prompt)
                .arg(capacity);
    }
    // A code with a look-up names a row of its table; blank is for the required check. A
    // code the row had when the form opened stays as it was.
    if (description() && qobject_cast<QLineEdit*>(f.widget) && !clip(text).trimmed().isEmpty() &&
        (request() == InsertRecord || opened_.value(f.name.toUpper()) != text)) {
        const ControlDesc* c = description()->find(f.name);
        if (c && c->kind == ControlKind::Entry && !lookups()->codeExists(*c, clip(text)))
            return QStringLiteral("El código %1 del campo %2 no existe").arg(clip(text), prompt);
    }
    const auto range = ranges_.constFind(f.name.toUpper());
    if (range != ranges_.constEnd()) {
        const double value = parsedPicture(f.picture) ? deformat(text, f.picture).toDouble()
                                                      : text.trimmed().toDouble();
        const bool aboveLow = range->lowIncluded ? value >= range->low : value > range->low;
        if (!aboveLow || value > range->high) {
            if (std::isinf(range->high))
                return QStringLiteral("El campo %1 debe ser mayor que %2")
                    .arg(prompt, number(range->low));
            return QStringLiteral("El campo %1 debe estar entre %2 y %3")
                .arg(prompt, number(range->low), number(range->high));
        }
    }
    return {};
}

void Form::storeField(Field& f) {
    // Writing only changed fields also keeps precision: a stored 12.341 shown as 12.34 stays
    // 12.341 unless the user edits it. Text that does not fit is skipped silently, so
    // TakeCompleted() tests for it before saving.
    if (!changed(f) || !fits(f)) return;
    const QString text = fieldText(f);
    if (parsedPicture(f.picture)) {
        const QString stored = deformat(text, f.picture);
        setValueOf(f, numeric(f) ? QVariant(stored.toDouble()) : QVariant(stored));
    } else if (numeric(f)) {
        setValueOf(f, text.trimmed().toDouble());
    } else {
        setValueOf(f, text);
    }
    // Written: the buffer holds the field now, and a rule may change the column after this.
    f.shown = text;
}

void Form::showField(Field& f) {
    const QVariant v = valueOf(f);
    // The picture is applied to single-line entries only. Other widgets get the plain text, which
    // the lists and check boxes need for matching against their values.
    if (qobject_cast<QLineEdit*>(f.widget) && !f.picture.isEmpty()) {
        const QString shown =
            numeric(f) ? format(v.toDouble(), f.picture) : format(v.toString(), f.picture);
        setFieldText(f, shown.trimmed());
    } else {
        setFieldText(f, f.table ? f.table->text(f.column) : v.toString());
    }
    // Read back from the widget, since it may not show exactly what it was given. A list holding
    // an unknown value shows its default item; taking that as the base keeps the field unchanged
    // and the stored value intact.
    f.shown = fieldText(f);
}

void Form::updateBuffer() {
    for (Field& f : fields_) storeField(f);
}

void Form::display() {
    for (Field& f : fields_) showField(f);
}

void Form::keepPrimedBuffer(Table* buffer) { *primedBuffer = buffer; }

void Form::setDeleteQuestion(const QString& text, const QString& caption) {
    deleteQuestion_ = text;
    deleteCaption_ = caption;
}

void Form::setRange(const QString& name, double low, double high, bool lowIncluded) {
    ranges_.insert(name.toUpper(), {low, high, lowIncluded});
}

void Form::setNeeded(const QString& name) {
    if (!needed_.contains(name.toUpper())) needed_ << name.toUpper();
}

bool Form::changedSinceOpened() const {
    for (const Field& f : fields_)
        if (opened_.contains(f.name.toUpper()) && opened_.value(f.name.toUpper()) != fieldText(f))
            return true;
    return false;
}

Form::Field* Form::fieldOf(const QString& name) {
    for (Field& f : fields_)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// ---- History

QString Form::history(const QString& name) const {
    return historyStore().value(procedureName() + '|' + name.toUpper());
}

void Form::recallHistory(const QString& name) {
    Field* f = fieldOf(name);
    // Tests for the key itself, because history() gives an empty text both for a field never saved
    // and for one saved empty. Only the second may blank the entry.
    if (!f || !historyStore().contains(procedureName() + '|' + name.toUpper())) return;
    // Sets the widget but not the shown text, so the recalled value counts as typed and is stored
    // with the next update.
    setFieldText(*f, history(name));
}

void Form::rememberHistory() {
    for (const Field& f : fields_)
        historyStore()[procedureName() + '|' + f.name.toUpper()] = fieldText(f);
}

// ---- Life

bool Form::Init() {
    if (request() == ChangeRecord) {
        // The row as it stands now (a list hands on the row as its page read it, which may be
        // older), and what the save compares with, before any field or rule changes it.
        if (buffer_.def().primaryKey >= 0) buffer_.tryFetch(Key{buffer_.def().primaryKey});
        asRead_ = buffer_.image();
    }
    if (!WindowManager::Init()) return false;
    if (!has(QStringLiteral("?OK"))) addButtons();
    if (request() == InsertRecord) {
        if (*primedBuffer != &buffer_) buffer_.clear();
        *primedBuffer = nullptr;
        PrimeFields();
    }
    redisplay();
    const bool readOnly = request() == ViewRecord || request() == DeleteRecord;
    for (const Field& f : fields_) {
        const ControlDesc* c = description() ? description()->find(f.name) : nullptr;
        if (auto* e = qobject_cast<QLineEdit*>(f.widget))
            e->setReadOnly(readOnly || (c && c->readOnly));
        else if (auto* p = qobject_cast<QPlainTextEdit*>(f.widget))
            p->setReadOnly(readOnly);
        else
            f.widget->setEnabled(!readOnly);
    }
    if (request() == ViewRecord) {
        hide(QStringLiteral("?OK"));
        setTitle(QStringLiteral("View Record"));
    }
    alertKey(historyKey);
    return true;
}

void Form::Ask() {
    opened_.clear();
    for (const Field& f : fields_) opened_.insert(f.name.toUpper(), fieldText(f));
    WindowManager::Ask();
}

EventResult Form::TakeAccepted(const QString& control) {
    if (!cancelControl().isEmpty() && control.compare(cancelControl(), Qt::CaseInsensitive) == 0 &&
        (request() == InsertRecord || request() == ChangeRecord) && changedSinceOpened() &&
        message(QStringLiteral("¿Descarta los cambios?"), title(), Icon::Question,
                button::Yes | button::No, button::No) != button::Yes)
        return EventResult::Handled;  // stays open with the input
    return WindowManager::TakeAccepted(control);
}

void Form::Reset(bool force) {
    display();
    WindowManager::Reset(force);
}

void Form::redisplay() {
    display();
    if (lookups()) lookups()->refreshDisplays();
}

// Shows the one field again and leaves the displays alone; checkEntry() refreshes those itself. A
// name that is not a field is ignored.
void Form::redisplayField(const QString& name) {
    if (Field* f = fieldOf(name)) showField(*f);
}

void Form::takeScreenValue(const QString& name) {
    if (Field* f = fieldOf(name)) storeField(*f);
}

Long Form::Run(int number, Long request) {
    // A view form opens no further procedure. Setting the global response as well lets callers
    // that read it see the same cancelled answer as the return value.
    if (this->request() == ViewRecord) {
        GlobalResponse = RequestCancelled;
        return GlobalResponse;
    }
    return WindowManager::Run(number, request);
}

EventResult Form::TakeEvent(const WindowEvent& event) {
    if (event.kind == EventKind::AlertKey && event.keyCode == keycode::of(historyKey)) {
        // The key is consumed in each mode, but in view and delete mode it recalls nothing, as the
        // fields must not change there.
        if (request() != ViewRecord && request() != DeleteRecord) recallHistory(event.control);
        return EventResult::Handled;
    }
    // An accepted field's value is in its buffer from then on, so that a later redisplay (after
    // another field's look-up fills the record) shows it instead of the value it replaced.
    if (event.kind == EventKind::Accepted && request() != ViewRecord && request() != DeleteRecord)
        takeScreenValue(event.control);
    // The base handling runs after the value is stored, so what it calls already works with the
    // new one.
    return WindowManager::TakeEvent(event);
}

EventResult Form::TakeCompleted() {
    if (request() == ViewRecord) return EventResult::Handled;
    if (request() == DeleteRecord) {
        // Asked before the transaction begins: no dialog waits while rows are locked.
        const bool confirmed = message(deleteQuestion_, deleteCaption_, Icon::Question,
                                       button::Yes | button::No, button::No) == button::Yes;
        setResponse(confirmed && removeRecord() ? RequestCompleted : RequestCancelled);
        post(EventKind::CloseWindow);
        return EventResult::Handled;
    }
    // A field a rule hid or disabled cannot be filled in, so it is not asked for.
    for (const Field& f : fields_) {
        if ((!isRequired(f.name) && !needed_.contains(f.name.toUpper())) || !isVisible(f.name) ||
            !isEnabled(f.name) || !fieldText(f).trimmed().isEmpty())
            continue;
        message(QStringLiteral("Debe ingresar un valor en el campo ") + promptOf(f),
                QStringLiteral("Campo requerido"), Icon::Exclamation, button::Ok, button::Ok);
        select(f.name);
        return EventResult::Handled;
    }
    for (const Field& f : fields_) {
        if (fits(f)) continue;
        // A refused value says what the field admits: its range or the form it is typed in.
        const QString prompt = promptOf(f);
        QString why = QStringLiteral("El campo %1 no admite valores negativos").arg(prompt);
        if (!refusedForSign(f)) {
            why = QStringLiteral("El valor ingresado no es válido para el campo ") + prompt;
            auto [least, greatest] = inputRange(f.picture);
            const auto range = ranges_.constFind(f.name.toUpper());
            if (range != ranges_.constEnd() && !std::isinf(range->high))
                std::tie(least, greatest) = std::pair(number(range->low), number(range->high));
            if (!greatest.isEmpty())
                why += QStringLiteral("|%1 admite de %2 a %3").arg(prompt, least, greatest);
            else if (const QString form = inputForm(f.picture); !form.isEmpty())
                why += QStringLiteral("|%1 se escribe %2").arg(prompt, form);
        }
        message(why, QStringLiteral("Valor no válido"), Icon::Exclamation, button::Ok, button::Ok);
        select(f.name);
        return EventResult::Handled;
    }
    for (const Field& f : fields_) {
        const QString why = refusal(f);
        if (why.isEmpty()) continue;
        message(why, QStringLiteral("Valor no válido"), Icon::Exclamation, button::Ok, button::Ok);
        select(f.name);
        return EventResult::Handled;
    }
    if (!save()) return EventResult::Handled;
    return WindowManager::TakeCompleted();
}

// The prompt as the window shows it now (a field rule may have replaced it), without its
// accelerator mark and closing colon.
QString Form::promptOf(const Field& f) const {
    const QString label = f.name + QStringLiteral(":PROMPT");
    // An entry or text box without a prompt goes by the name it is read out by.
    const bool input =
        qobject_cast<QLineEdit*>(f.widget) || qobject_cast<QPlainTextEdit*>(f.widget);
    QString prompt = has(label) ? text(label)
                     : input    ? (f.prompt.isEmpty() ? f.widget->accessibleName() : QString())
                                : text(f.name);
    if (prompt.trimmed().isEmpty()) prompt = translate(f.prompt);
    prompt.remove('&');
    prompt = clip(prompt.trimmed());
    if (prompt.endsWith(':')) prompt.chop(1);
    return prompt.trimmed();
}

int Form::AddRecord() { return buffer_.add(); }

int Form::PutRecord() { return buffer_.access().changeAsRead(asRead_); }

namespace {

/// A write whose answer went with the connection: the row is read again on the server the
/// connection reaches now (a failover's new primary), and the user told whether it was saved.
/// True when the row there holds what the form wrote; otherwise the buffer keeps the input.
bool savedAfterLoss(Table& buffer, const QString& caption) {
    const RowImage written = buffer.image();
    bool saved = false;
    QString text = QStringLiteral(
        "Se perdió la conexión al grabar y no se pudo comprobar si el registro quedó grabado: "
        "ábralo de nuevo para verlo");
    if (buffer.def().primaryKey >= 0 && Database::reopenAfterLoss()) {
        saved = buffer.tryFetch(Key{buffer.def().primaryKey}) == errc::NoError &&
                buffer.image() == written;
        if (!saved)
            for (int c = 0; c < buffer.columnCount(); ++c)
                buffer.setValue(c, written[static_cast<size_t>(c)]);
        text = saved ? QStringLiteral(
                           "Se perdió la conexión al grabar; el servidor tiene el registro grabado")
                     : QStringLiteral(
                           "Se perdió la conexión al grabar; el registro no quedó grabado: puede "
                           "grabarlo de nuevo");
    }
    message(text, caption, saved ? Icon::Information : Icon::Exclamation, button::Ok, button::Ok);
    return saved;
}

}  // namespace

bool Form::save() {
    // The write's failure is told once it is known: a write whose answer went with the
    // connection is checked on the server first, and told as that server has it.
    const auto write = [this](const std::function<int()>& run, bool* unknown) {
        HeldReports held;
        const int code = run();
        *unknown = code != errc::NoError && Database::lastWriteUnknown();
        if (*unknown) held.drop();
        return code;
    };
    bool unknown = false;
    switch (request()) {
        case InsertRecord:
            updateBuffer();
            if (write([this] { return AddRecord(); }, &unknown) != errc::NoError &&
                !(unknown && savedAfterLoss(buffer_, procedureName())))
                return false;
            break;
        case ChangeRecord: {
            updateBuffer();
            const int code = write([this] { return PutRecord(); }, &unknown);
            if (code == errc::RecordChanged || code == errc::RecordNotFound)
                message(
                    QStringLiteral("El registro fue cambiado por otro usuario: ábralo de nuevo"),
                    procedureName(), Icon::Exclamation, button::Ok, button::Ok);
            if (code != errc::NoError && !(unknown && savedAfterLoss(buffer_, procedureName())))
                return false;
            break;
        }
        default:
            return false;
    }
    rememberHistory();
    return true;
}

bool Form::removeRecord() {
    QString error;
    bool removed = false;
    {
        Transaction transaction;
        // A failed removal is told by the error manager, whose message waits for the rollback;
        // a row someone else deleted meanwhile is told here.
        int code = errc::NoError;
        removed = transaction.ok() && BeforeDelete(&error) &&
                  (code = buffer_.remove()) == errc::NoError && DeleteRelated(&error) &&
                  transaction.commit();
        if (code == errc::RecordNotFound)
            error = databaseFailure(code, QStringLiteral("Delete"), errorTextFor(code));
        if (!removed && error.isEmpty() && !transaction.error().isEmpty())
            error = transaction.error();
    }  // rolled back here unless committed
    if (!removed && !error.isEmpty()) DeletionFailed(error);
    return removed;
}

void Form::DeletionFailed(const QString& error) {
    message(error, procedureName(), Icon::Exclamation, button::Ok, button::Ok);
}

}  // namespace norva
