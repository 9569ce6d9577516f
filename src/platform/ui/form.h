// The update form: fields bound to the columns of a record buffer, primed for an insert, loaded
// for a change, a view or a delete, and saved through the table's file manager on OK.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/core/table.h"
#include "platform/ui/export.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"

namespace norva {

/// A form over one record buffer. The request (GlobalRequest when the form opens) says what it
/// does: insert (buffer cleared, unless a list primed it, then PrimeFields), change, view (every
/// field read-only, no OK) or delete (read-only; OK asks for confirmation, then removes the row
/// and what DeleteRelated adds in one transaction). OK writes back only the fields whose text
/// changed since they were shown.
///
/// Field history: Ctrl+H in a field recalls the value saved last for that field by any form of
/// the same procedure name in this process.
class NORVA_UI_API Form : public WindowManager {
    Q_OBJECT
public:
    Form(Table& buffer, const QString& procedureName, QWidget* parent = nullptr);
    ~Form() override;

    Table& buffer() const { return buffer_; }
    /// Makes a widget a field: an entry (QLineEdit), check box, drop list or text box bound to a
    /// typed column or a window-local value (the description's builder calls it for each).
    /// A drop list shows the entry whose value equals the stored one, ignoring trailing blanks
    /// and case; `defaultItem` when none does.
    void bindField(const QString& name, const QString& prompt, QWidget* widget,
                   const Binding& binding, const QString& picture, const QVariant& trueValue = {},
                   const QVariant& falseValue = {}, const QStringList& values = {},
                   int defaultItem = -1);
    /// The OK and cancel buttons ("?OK" "&Aceptar", "?Cancel" "&Cancelar"), placed under the
    /// fields; a form whose description has no OK button gets them when it opens.
    void addButtons();

    /// Field values from the widgets into the buffers, for the fields whose text changed since
    /// it was shown; the others keep the buffer's value as it stands (a stored 1.2345 shown as
    /// 1.23 stays 1.2345). A text that does not fit its picture leaves its column as it was.
    void updateBuffer();
    /// Widgets from the buffers.
    void display();
    /// A list about to open an insert form has cleared `buffer` and primed its range and parent
    /// columns: the next insert form over that buffer on this thread keeps them instead of
    /// clearing it. Null withdraws the mark.
    static void keepPrimedBuffer(Table* buffer);
    /// The question a delete asks before it removes the row (Yes / No).
    void setDeleteQuestion(const QString& text, const QString& caption = QString());
    /// A change's row as the form got it, before anything was edited.
    const RowImage& asRead() const { return asRead_; }
    /// A number field's valid values: from `low` (itself included or not) up to `high`
    /// included; OK refuses a value outside with a message naming the field.
    void setRange(const QString& name, double low, double high, bool lowIncluded = true);
    /// A field the row cannot be saved without: OK refuses it blank as it does a required one,
    /// whatever the field rules say (the entry check still treats it as the rules say).
    void setNeeded(const QString& name);
    /// Whether a field shows something else than when the user started on the form.
    bool changedSinceOpened() const;
    /// The last value saved for a field of this procedure (empty when none).
    QString history(const QString& name) const;
    /// Puts the last saved value back into a field (what Ctrl+H does).
    void recallHistory(const QString& name);

    // ---- What forms override ----
    /// Insert only: sets the first values of the fields after the buffer was cleared.
    virtual void PrimeFields() {}
    /// Insert: writes the new row (the buffer holds the fields); an error code keeps the form
    /// open with its input. The base adds the buffer through the file manager.
    virtual int AddRecord();
    /// Change: writes the edited buffer over the row as the form read it (asRead()); an error
    /// code keeps the form open with its input. The base writes the columns that changed since,
    /// to the row with the key it was read with (FileManager::changeAsRead); a row someone else
    /// changed or deleted meanwhile is refused, and save tells the user so.
    virtual int PutRecord();
    /// Delete: runs inside the deletion's transaction right before the row is removed (to lock
    /// or read what the deletion changes). False (with the message for the user in `error`)
    /// rolls the deletion back as DeleteRelated does. The base does nothing.
    virtual bool BeforeDelete(QString* error) { return true; }
    /// Delete: what the deletion entails beyond the row, run inside its transaction right after
    /// the row was removed. False (with the message for the user in `error`) rolls the whole
    /// deletion back; the message shows once the transaction has ended. The base adds nothing.
    virtual bool DeleteRelated(QString* error) { return true; }
    /// Delete: tells a failed deletion once its transaction has ended. The base shows `error` in
    /// a message box captioned with the procedure name.
    virtual void DeletionFailed(const QString& error);
    /// OK: required fields that show and are enabled are checked (a blank one refuses with a
    /// message naming its prompt as it stands), then every changed text must fit its picture (one
    /// that does not refuses with a message naming its prompt, and the form stays open with the
    /// text; a negative number under a picture without a sign says so), then every field a user
    /// can reach must fit its column, name an existing row when it is a code with a look-up
    /// (one typed or changed since the form opened) and lie in its range; then the row is saved
    /// (add or change); on success the response is completed. A
    /// delete asks its question first (No: the form ends cancelled), then removes the row and
    /// what DeleteRelated adds in one transaction: completed when it committed, cancelled (with
    /// the message after the rollback) when anything failed.
    EventResult TakeCompleted() override;
    bool Init() override;
    /// Notes what every field shows, then runs the window.
    void Ask() override;
    /// Cancel on a form whose fields changed asks whether to drop the changes; No keeps the
    /// form open with the input.
    EventResult TakeAccepted(const QString& control) override;
    void Reset(bool force = false) override;
    EventResult TakeEvent(const WindowEvent& event) override;
    /// A view form opens no other window: the answer is request cancelled.
    Long Run(int number, Long request) override;
    void takeScreenValue(const QString& name) override;
    void takeScreenValues() override { updateBuffer(); }
    void redisplay() override;
    void redisplayField(const QString& name) override;

private:
    struct Field {
        QString name;
        QString prompt;
        Table* table;  ///< null for a window-local value
        int column;
        QString local;
        QString picture;
        QWidget* widget;
        QVariant trueValue, falseValue;
        QStringList values;
        int defaultItem;
        QString shown;  ///< the text the buffer's value stands for: as shown, or as last written
    };
    QString fieldText(const Field& f) const;
    void setFieldText(const Field& f, const QString& text);
    bool changed(const Field& f) const;
    bool fits(const Field& f) const;
    /// Why a field's input cannot be saved beyond its picture (text longer than its column, a
    /// code no row holds, a number out of its range), or an empty text.
    QString refusal(const Field& f) const;
    bool refusedForSign(const Field& f) const;
    void storeField(Field& f);
    QString promptOf(const Field& f) const;
    QVariant valueOf(const Field& f) const;
    void setValueOf(const Field& f, const QVariant& value);
    bool numeric(const Field& f) const;
    void showField(Field& f);
    Field* fieldOf(const QString& name);
    bool save();
    bool removeRecord();
    void rememberHistory();

    Table& buffer_;
    RowImage asRead_;  ///< a change's row as the form got it
    std::vector<Field> fields_;
    QString deleteQuestion_;
    QString deleteCaption_;
    struct Range {
        double low, high;
        bool lowIncluded;
    };
    QHash<QString, Range> ranges_;    ///< by upper-case field name
    QHash<QString, QString> opened_;  ///< what each field showed when the user started
    QStringList needed_;              ///< upper-case names of the fields setNeeded named
};

}  // namespace norva
