// The builder of described windows (layout, names, groups, bindings, hints, icons, accessible
// names) and the protocols they share: the entry check, the look-up button and the calendar.
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "platform/core/file_manager.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "platform/ui/browse.h"
#include "platform/ui/form.h"
#include "platform/ui/queue_list.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"

namespace norva {

namespace {

/// Characters an "@s20" picture holds; 0 for other pictures.
int textWidth(const QString& picture) {
    if (!picture.startsWith(QLatin1String("@s"), Qt::CaseInsensitive)) return 0;
    return picture.mid(2).toInt();
}

/// Characters a picture shows, roughly, for the entry's width.
int shownWidth(const ControlDesc& c) {
    if (c.width > 0) return c.width;
    if (const int n = textWidth(c.picture)) return n;
    if (c.picture.startsWith(QLatin1String("@d"), Qt::CaseInsensitive)) return 10;
    QString digits;
    for (QChar ch : c.picture.mid(2))
        if (ch.isDigit())
            digits += ch;
        else
            break;
    return std::max(4, digits.toInt());
}

QString plain(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

/// A framed button's accessible name: its text and the frame's word ("Insertar orden").
QString framedName(const QString& text, const QString& frame) {
    return plain(text) + QLatin1Char(' ') + frame.toLower();
}

void describe(QWidget* w, const QString& name, const QString& hint,
              const QString& tip = QString()) {
    // A control with neither text nor hint keeps what Qt reads for it (a label its text, an
    // entry its buddy); an internal name is never read out.
    const QString text = plain(name);
    if (!text.isEmpty() || !hint.isEmpty()) w->setAccessibleName(!text.isEmpty() ? text : hint);
    if (!hint.isEmpty()) {
        w->setAccessibleDescription(hint);
        w->setProperty("norvaHint", hint);
    }
    if (!tip.isEmpty() || !hint.isEmpty()) w->setToolTip(!tip.isEmpty() ? tip : hint);
}

/// What a screen reader reads for the control: its prompt or text, or the name given for it.
QString spokenName(const ControlDesc& c) { return c.spoken.isEmpty() ? c.text : c.spoken; }

QPushButton* makeButton(QWidget* parent, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

/// The small button beside an entry ("...", "C"): as wide as its text.
QPushButton* makeRowButton(QWidget* parent, const QString& text) {
    QPushButton* b = makeButton(parent, text);
    b->setMaximumWidth(b->fontMetrics().horizontalAdvance(text) + 24);
    return b;
}

QVariant valueOf(const WindowManager& window, const Binding& b) {
    return b.column.isNull() ? window.local(b.local) : b.column.value();
}

void setValueOf(WindowManager& window, const Binding& b, const QVariant& value) {
    if (b.column.isNull())
        window.setLocal(b.local, value);
    else
        b.column.setValue(value);
}

bool blank(const QVariant& v) { return v.toString().trimmed().isEmpty(); }

/// A value as a display field shows it: through its picture, a number as a number.
QString shownText(const QVariant& v, bool number, const QString& picture) {
    if (picture.isEmpty()) return v.toString();
    return number ? format(v.toDouble(), picture) : format(v.toString(), picture);
}

bool numberColumn(const ColumnRef& c) {
    const ColumnType type = c.buffer().def().columns.at(static_cast<size_t>(c.index())).type;
    return type != ColumnType::CString && type != ColumnType::String;
}

/// What a display field bound to a column or a window-local value shows now.
QString displayText(const WindowManager& window, const ColumnRef& column, const QString& local,
                    const QString& picture) {
    if (column.isNull())
        return shownText(window.local(local),
                         picture.startsWith(QLatin1String("@n"), Qt::CaseInsensitive), picture);
    const Table& t = column.buffer();
    const int i = column.index();
    return picture.isEmpty() ? t.text(i) : shownText(t.value(i), numberColumn(column), picture);
}

/// Puts the entry's value into the key column of the look-up's table and fills the key's other
/// columns.
void prime(const CodeCheck& check, const QVariant& value) {
    for (const auto& [column, fill] : check.fill) column.setValue(fill());
    check.keyColumn.setValue(value);
}

bool fetches(const CodeCheck& check) {
    return check.keyColumn.buffer().tryFetch(check.key) == errc::NoError;
}

/// Opens a look-up to select: through the window's numbered Run, or directly.
Long openLookup(WindowManager& window, const LookupCall& call) {
    if (call.run > 0) return window.Run(call.run, SelectRecord);
    GlobalRequest = SelectRecord;
    GlobalResponse = RequestCancelled;
    call();
    return GlobalResponse;
}

bool updating(const WindowManager& window) {
    return window.request() != ViewRecord && window.request() != DeleteRecord;
}

/// The entry check of a code field (see docs/windows.md).
void checkEntry(WindowManager& window, const ControlDesc& c) {
    window.takeScreenValue(c.name);
    const CodeCheck* check = DescriptionBuilder::checkOf(window, c);
    const QVariant typed = valueOf(window, c.binding);
    if (!check || (blank(typed) && !window.isRequired(c.name))) {
        DescriptionBuilder::refreshDisplays(window);
        window.AfterCheck(c.name, false);
        return;
    }
    prime(*check, typed);
    bool found = !blank(typed) && fetches(*check);
    if (!found) {
        prime(*check, typed);  // a failed fetch may have cleared the buffer
        window.BeforeLookup(c.name);
        const Long response = openLookup(window, check->lookup);
        if (response == RequestCompleted) setValueOf(window, c.binding, check->keyColumn.value());
        window.AfterLookup(c.name, response);
        if (response != RequestCompleted) {
            // Cancelled: back to the entry, the typed value stays, nothing is reset.
            window.select(c.name);
            return;
        }
        found = true;
    }
    window.redisplayField(c.name);
    DescriptionBuilder::refreshDisplays(window);
    window.AfterCheck(c.name, found);
}

/// The look-up button of a code field.
void lookupButton(WindowManager& window, const ControlDesc& c) {
    window.takeScreenValues();
    const CodeCheck* check = DescriptionBuilder::checkOf(window, c);
    if (!check) return;
    prime(*check, valueOf(window, c.binding));
    window.BeforeLookup(c.name);
    const Long response = openLookup(window, check->lookup);
    if (response == RequestCompleted) setValueOf(window, c.binding, check->keyColumn.value());
    window.AfterLookup(c.name, response);
    window.AfterLookupButton(c.name, response);
    window.redisplay();
    window.Reset(true);
}

void calendarButton(WindowManager& window, const ControlDesc& c) {
    if (!WindowManager::calendar()) return;
    window.takeScreenValues();
    const Date chosen = WindowManager::calendar()(valueOf(window, c.binding).toInt());
    setValueOf(window, c.binding, chosen);
    window.redisplayField(c.name);
}

/// Lays the controls out: rows in a grid, buttons in a row, lists and sheets across.
class Layout {
public:
    explicit Layout(QVBoxLayout* top) : area_(top) {}
    QGridLayout* grid() {
        if (!grid_) {
            grid_ = new QGridLayout;
            grid_->setColumnStretch(3, 1);
            area_->addLayout(grid_);
            row_ = 0;
        }
        return grid_;
    }
    int nextRow() { return row_++; }
    /// The row the next button goes in; a button of a frame goes in that frame's titled box,
    /// which the buttons after it of the same frame share.
    QHBoxLayout* buttons(QWidget* parent, const QString& frame = QString()) {
        grid_ = nullptr;
        if (!buttons_) {
            buttons_ = new QHBoxLayout;
            buttons_->addStretch(1);
            area_->addLayout(buttons_);
            framed_ = nullptr;
        }
        if (frame.isEmpty()) {
            framed_ = nullptr;
            return buttons_;
        }
        if (!framed_ || frame != frame_) {
            auto* box = new QGroupBox(frame, parent);
            box->setAccessibleName(frame);
            framed_ = new QHBoxLayout(box);
            framed_->setContentsMargins(6, 2, 6, 4);
            buttons_->addWidget(box);
            frame_ = frame;
        }
        return framed_;
    }
    /// The next button starts a row of its own.
    void breakButtons() { buttons_ = nullptr; }
    void across(QWidget* w, int stretch = 0, bool beside = false) {
        grid_ = nullptr;
        buttons_ = nullptr;
        // Beside the widget placed last: both share one row, each its stretch of the width.
        auto& [last, lastStretch] = lastAcross_[area_];
        const int at = last ? area_->indexOf(last) : -1;
        if (beside && at >= 0) {
            auto* row = new QHBoxLayout;
            delete area_->takeAt(at);
            row->addWidget(last, std::max(1, lastStretch));
            row->addWidget(w, std::max(1, stretch));
            area_->insertLayout(at, row, std::max(lastStretch, stretch));
        } else {
            area_->addWidget(w, stretch);
        }
        last = w;
        lastStretch = stretch;
    }
    void enter(QVBoxLayout* area) {
        area_ = area;
        grid_ = nullptr;
        buttons_ = nullptr;
    }
    QVBoxLayout* area() const { return area_; }

private:
    QVBoxLayout* area_;
    QGridLayout* grid_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QHBoxLayout* framed_ = nullptr;
    QString frame_;
    /// Per area, the widget placed across it last and its stretch.
    std::map<QVBoxLayout*, std::pair<QWidget*, int>> lastAcross_;
    int row_ = 0;
};

}  // namespace

void DescriptionBuilder::build() {
    WindowManager& w = window_;
    const WindowDescription& d = description_;
    QDialog* dialog = w.dialog();
    if (!d.title.isEmpty()) w.setTitle(d.title);
    if (!d.helpId.isEmpty()) dialog->setWhatsThis(d.helpId);
    if (w.procedureName().isEmpty()) w.setProcedureName(d.process);
    auto* top = qobject_cast<QVBoxLayout*>(dialog->layout());
    if (!top) top = new QVBoxLayout(dialog);
    auto* form = dynamic_cast<Form*>(&w);

    Layout layout(top);
    QTabWidget* sheet = nullptr;
    QVBoxLayout* sheetArea = top;
    std::vector<QWidget*> focusOrder;
    std::vector<Browse*> lists;
    QString lastButtonList;  ///< the list of the list button placed last
    auto browseNamed = [&w](const QString& name) -> Browse* {
        for (Browse* b : w.browses())
            if (b->name().compare(name, Qt::CaseInsensitive) == 0) return b;
        return nullptr;
    };

    auto place = [&](QWidget* widget) {
        if (widget->focusPolicy() != Qt::NoFocus) focusOrder.push_back(widget);
    };

    for (const ControlDesc& c : d.controls) {
        QWidget* parent = dialog;
        switch (c.kind) {
            case ControlKind::Sheet: {
                sheet = new QTabWidget(parent);
                w.add(c.name, sheet);
                describe(sheet, QString(), c.hint);
                layout.enter(sheetArea);
                layout.across(sheet, c.stretch, c.beside);
                break;
            }
            case ControlKind::Tab: {
                if (!sheet) break;
                auto* page = new QWidget(sheet);
                auto* pageLayout = new QVBoxLayout(page);
                sheet->addTab(page, c.text);
                w.add(c.name, page);
                describe(page, c.text, c.hint);
                // A sheet is read by its tabs.
                QStringList tabs;
                for (int i = 0; i < sheet->count(); ++i) tabs << plain(sheet->tabText(i));
                sheet->setAccessibleName(tabs.join(QStringLiteral(", ")));
                layout.enter(pageLayout);
                break;
            }
            case ControlKind::EndSheet:
                sheet = nullptr;
                layout.enter(sheetArea);
                break;
            case ControlKind::Entry: {
                QGridLayout* grid = layout.grid();
                const int row = layout.nextRow();
                // An entry without a prompt text has no prompt (a field shown under a list).
                QLabel* prompt = c.text.isEmpty() ? nullptr : new QLabel(c.text, parent);
                auto* edit = new QLineEdit(parent);
                if (const int n = textWidth(c.picture)) edit->setMaxLength(n);
                if (c.picture.startsWith(QLatin1String("@n"), Qt::CaseInsensitive))
                    edit->setAlignment(Qt::AlignRight);
                // The form a date is typed in, shown while the entry is empty ("dd.mm.aaaa").
                edit->setPlaceholderText(inputForm(c.picture));
                edit->setMinimumWidth(
                    edit->fontMetrics().averageCharWidth() * std::min(shownWidth(c), 30) + 12);
                w.add(c.name, edit, prompt);
                describe(edit, spokenName(c), c.hint, c.tip);
                QStringList members{c.name};
                if (prompt) {
                    prompt->setToolTip(c.tip.isEmpty() ? c.hint : c.tip);
                    grid->addWidget(prompt, row, 0);
                    members.prepend(c.name + QStringLiteral(":PROMPT"));
                }
                auto* cell = new QHBoxLayout;
                cell->addWidget(edit);
                place(edit);
                if (!c.button.isEmpty()) {
                    QPushButton* b = makeRowButton(parent, c.buttonText);
                    w.add(c.button, b);
                    describe(b, c.text, c.hint, c.tip);
                    cell->addWidget(b);
                    members << c.button;
                    place(b);
                }
                if (!c.calendar.isEmpty()) {
                    QPushButton* b = makeRowButton(parent, c.calendarText);
                    w.add(c.calendar, b);
                    describe(b, c.text, c.hint, c.tip);
                    cell->addWidget(b);
                    members << c.calendar;
                    place(b);
                }
                cell->addStretch(c.displays.empty() ? 1 : 0);
                grid->addLayout(cell, row, 1, 1, c.displays.empty() ? 3 : 1);
                int column = 2;
                for (const ControlDesc::Display& shown : c.displays) {
                    auto* display = new QLineEdit(parent);
                    display->setReadOnly(true);
                    display->setFocusPolicy(Qt::NoFocus);
                    w.add(shown.name, display);
                    describe(display, c.text, c.hint, c.tip);
                    grid->addWidget(display, row, column, 1, column == 2 ? 2 : 1);
                    column += 2;
                    members << shown.name;
                }
                w.setGroup(c.name, members);
                if (c.required) w.setRequired(c.name);
                if (form) form->bindField(c.name, c.text, edit, c.binding, c.picture);
                break;
            }
            case ControlKind::Display: {
                QGridLayout* grid = layout.grid();
                auto* display = new QLineEdit(parent);
                display->setReadOnly(true);
                display->setFocusPolicy(Qt::NoFocus);
                display->setMinimumWidth(
                    display->fontMetrics().averageCharWidth() * std::min(shownWidth(c), 40) + 12);
                if (c.picture.startsWith(QLatin1String("@n"), Qt::CaseInsensitive))
                    display->setAlignment(Qt::AlignRight);
                w.add(c.name, display);
                describe(display, spokenName(c), c.hint, c.tip);
                grid->addWidget(display, layout.nextRow(), 1, 1, 3);
                break;
            }
            case ControlKind::Check: {
                QGridLayout* grid = layout.grid();
                auto* box = new QCheckBox(c.text, parent);
                w.add(c.name, box);
                describe(box, c.text, c.hint, c.tip);
                grid->addWidget(box, layout.nextRow(), 1, 1, 3);
                place(box);
                if (form)
                    form->bindField(c.name, c.text, box, c.binding, {}, c.trueValue, c.falseValue);
                break;
            }
            case ControlKind::DropList: {
                QGridLayout* grid = layout.grid();
                const int row = layout.nextRow();
                auto* prompt = new QLabel(c.text, parent);
                auto* combo = new QComboBox(parent);
                combo->addItems(c.items);
                w.add(c.name, combo, prompt);
                w.setGroup(c.name, {c.name + QStringLiteral(":PROMPT"), c.name});
                describe(combo, c.text, c.hint, c.tip);
                grid->addWidget(prompt, row, 0);
                grid->addWidget(combo, row, 1);
                place(combo);
                if (form)
                    form->bindField(c.name, c.text, combo, c.binding, {}, {}, {}, c.values,
                                    c.defaultItem);
                break;
            }
            case ControlKind::TextBox: {
                QGridLayout* grid = layout.grid();
                const int row = layout.nextRow();
                // A text box under a label of its own has no prompt.
                QLabel* prompt = c.text.isEmpty() ? nullptr : new QLabel(c.text, parent);
                auto* text = new QPlainTextEdit(parent);
                text->setTabChangesFocus(true);
                text->setMaximumHeight(text->fontMetrics().height() * 4 + 12);
                w.add(c.name, text, prompt);
                if (prompt) {
                    w.setGroup(c.name, {c.name + QStringLiteral(":PROMPT"), c.name});
                    grid->addWidget(prompt, row, 0, Qt::AlignTop);
                }
                describe(text, spokenName(c), c.hint, c.tip);
                grid->addWidget(text, row, prompt ? 1 : 0, 1, prompt ? 3 : 4);
                place(text);
                if (form) form->bindField(c.name, c.text, text, c.binding, {});
                break;
            }
            case ControlKind::Label:
            case ControlKind::Heading: {
                QGridLayout* grid = layout.grid();
                auto* label = new QLabel(c.text, parent);
                if (c.kind == ControlKind::Heading) {
                    QFont bold = label->font();
                    bold.setBold(true);
                    label->setFont(bold);
                }
                if (!c.name.isEmpty()) w.add(c.name, label);
                describe(label, c.text, c.hint, c.tip);
                grid->addWidget(label, layout.nextRow(), 0, 1, 4);
                break;
            }
            case ControlKind::Button: {
                QPushButton* b = makeButton(parent, c.text);
                if (!c.icon.isEmpty()) b->setIcon(iconForFile(c.icon));
                // A list's action button is registered by its list, here in window order; after
                // another list's buttons it starts a row of its own.
                Browse* owner = c.actionList.isEmpty() ? nullptr : browseNamed(c.actionList);
                if (owner) {
                    owner->setButton(c.action, c.name, b);
                    // Framed rows are told apart by their frames and may share a row.
                    if (!lastButtonList.isEmpty() && c.frame.isEmpty() &&
                        c.actionList.compare(lastButtonList, Qt::CaseInsensitive) != 0)
                        layout.breakButtons();
                    lastButtonList = c.actionList;
                } else {
                    w.add(c.name, b);
                }
                describe(b, c.text, c.hint, c.tip);
                if (!c.frame.isEmpty()) {
                    // The frame's word follows the button's text, also when the window changes
                    // the text ("Complementar orden").
                    b->setProperty("norvaFrame", c.frame);
                    b->setAccessibleName(framedName(b->text(), c.frame));
                }
                layout.buttons(parent, c.frame)->addWidget(b);
                place(b);
                if (c.role == ButtonRole::Ok) w.setOkControl(c.name);
                if (c.role == ButtonRole::Cancel || c.role == ButtonRole::Close)
                    w.setCancelControl(c.name);
                if (c.role == ButtonRole::Close) w.setEscapeCancels(false);
                break;
            }
            case ControlKind::List: {
                Browse* list = nullptr;
                for (Browse* b : w.browses())
                    if (b->name().compare(c.name, Qt::CaseInsensitive) == 0) list = b;
                if (!list) break;  // the binding test reports a list the window did not make
                for (const ListColumn& col : c.columns) {
                    const QString source =
                        col.column.isNull()
                            ? col.field
                            : col.column.tableName() + QLatin1Char(':') + col.column.columnName();
                    const int n =
                        list->addColumn(col.header, col.picture, col.width, source, col.alignment);
                    if (!col.icons.isEmpty()) list->setIconColumn(n, col.icons);
                    if (col.clickAccepts) list->setClickAccepts(n);
                }
                // Columns naming the same group stand under one heading.
                for (size_t i = 0; i < c.columns.size(); ++i) {
                    if (c.columns[i].group.isEmpty() ||
                        (i > 0 && c.columns[i - 1].group == c.columns[i].group))
                        continue;
                    size_t last = i;
                    while (last + 1 < c.columns.size() &&
                           c.columns[last + 1].group == c.columns[i].group)
                        ++last;
                    list->setGroup(static_cast<int>(i), static_cast<int>(last), c.columns[i].group,
                                   c.columns[i].groupWidth);
                }
                for (const QString& field : c.hiddenFields) list->addHiddenField(field);
                for (const ListOrder& o : c.orders) {
                    const int order = list->addSortOrder(o.key);
                    for (const auto& [column, value] : o.ranges)
                        list->addRange(order, column.index(), value);
                    if (!o.entryLocator.isEmpty()) list->setEntryLocator(order, o.entryLocator);
                    if (o.stepLocator) list->setStepLocator(order);
                }
                if (!c.filter.isEmpty()) list->setFilter(c.filter);
                if (!c.parentList.isEmpty()) {
                    for (Browse* b : w.browses()) {
                        if (b->name().compare(c.parentList, Qt::CaseInsensitive) != 0) continue;
                        std::vector<std::pair<int, int>> pairs;
                        for (const auto& [child, parentColumn] : c.parentColumns)
                            pairs.emplace_back(child.index(), parentColumn.index());
                        list->setParent(*b, std::move(pairs));
                    }
                }
                if (!c.hint.isEmpty()) list->view()->setToolTip(c.hint);
                list->view()->setAccessibleName(spokenName(c).isEmpty() ? w.dialog()->windowTitle()
                                                                        : spokenName(c));
                if (!c.hint.isEmpty()) list->view()->setAccessibleDescription(c.hint);
                if (c.rows > 0) {
                    // Room for its heading (two lines under a group) and its rows.
                    QTableView* v = list->view();
                    const int row = v->verticalHeader()->defaultSectionSize();
                    v->setMinimumHeight(3 * row + c.rows * row + 2 * v->frameWidth());
                }
                w.add(*list);
                layout.across(list->view(), c.stretch);
                place(list->view());
                lists.push_back(list);
                break;
            }
            case ControlKind::QueueList: {
                QueueList* list = nullptr;
                for (QueueList* q :
                     w.findChildren<QueueList*>(QString(), Qt::FindDirectChildrenOnly))
                    if (q->name().compare(c.name, Qt::CaseInsensitive) == 0) list = q;
                if (!list) break;
                for (const ListColumn& col : c.columns)
                    list->addColumn(col.header, col.picture, col.width, col.field, col.alignment);
                if (!c.hint.isEmpty()) list->view()->setToolTip(c.hint);
                list->view()->setAccessibleName(spokenName(c).isEmpty() ? w.dialog()->windowTitle()
                                                                        : spokenName(c));
                if (!c.hint.isEmpty()) list->view()->setAccessibleDescription(c.hint);
                w.add(c.name, list->view());
                layout.across(list->view(), c.stretch);
                place(list->view());
                break;
            }
            case ControlKind::Progress: {
                auto* bar = new QProgressBar(parent);
                bar->setRange(0, 100);
                bar->setValue(0);
                w.add(c.name, bar);
                describe(bar, c.text, c.hint);
                layout.across(bar);
                break;
            }
        }
    }

    // Entry locators name entries that may come after their list; tabs choose orders by the
    // sheet they name.
    for (const ControlDesc& c : d.controls) {
        if (c.kind != ControlKind::List || c.tabs.isEmpty()) continue;
        auto* tabs = qobject_cast<QTabWidget*>(w.control(c.tabs));
        for (Browse* list : lists)
            if (tabs && list->name().compare(c.name, Qt::CaseInsensitive) == 0)
                list->followTabs(tabs, c.orderOfTab);
    }
    for (Browse* list : lists) {
        const ControlDesc* c = d.find(list->name());
        if (!c || !c->sortHeader) continue;
        if (c->sortKey.index >= 0) list->setSortHeaderKey(c->sortKey);
        list->attachSortHeader();
    }
    for (size_t i = 1; i < focusOrder.size(); ++i)
        QWidget::setTabOrder(focusOrder[i - 1], focusOrder[i]);

    // The look-ups opened by number are the window's procedures of those numbers.
    for (const ControlDesc& c : d.controls) {
        if (c.kind != ControlKind::Entry) continue;
        std::vector<const CodeCheck*> checks{&c.check};
        for (const CodeCheck& other : c.alternatives) checks.push_back(&other);
        for (const CodeCheck* check : checks) {
            if (check->lookup.isNull() || check->lookup.run <= 0) continue;
            const LookupCall call = check->lookup;
            w.setProcedure(call.run, [call] { call(); });
        }
    }
    w.statusBar();
    if (d.width > 0 && d.height > 0) dialog->resize(d.width, d.height);
}

bool DescriptionBuilder::takeAccepted(WindowManager& window, const QString& control) {
    const WindowDescription* d = window.description();
    if (!d) return false;
    for (const ControlDesc& c : d->controls) {
        if (c.kind != ControlKind::Entry) continue;
        const bool entry = c.name.compare(control, Qt::CaseInsensitive) == 0;
        const bool button =
            !c.button.isEmpty() && c.button.compare(control, Qt::CaseInsensitive) == 0;
        const bool calendar =
            !c.calendar.isEmpty() && c.calendar.compare(control, Qt::CaseInsensitive) == 0;
        if (entry && (!c.checkOnAccept || c.check.isNull())) return false;
        if (!entry && !button && !calendar) continue;
        // A view form opens nothing and changes nothing; a check in progress ignores the
        // focus leaving its entry for the look-up.
        static thread_local bool busy = false;
        if (!updating(window) || busy) return true;
        busy = true;
        if (entry)
            checkEntry(window, c);
        else if (button && !c.check.isNull())
            lookupButton(window, c);
        else if (calendar)
            calendarButton(window, c);
        busy = false;
        return true;
    }
    return false;
}

void DescriptionBuilder::refreshDisplays(WindowManager& window) {
    const WindowDescription* d = window.description();
    if (!d) return;
    for (const ControlDesc& c : d->controls) {
        if (c.kind == ControlKind::Display) {
            window.setText(
                c.name,
                displayText(window, c.binding.column, c.binding.local, c.picture).trimmed());
            continue;
        }
        if (c.kind != ControlKind::Entry || c.displays.empty()) continue;
        // Each display of a column reads its own row: entries sharing a table each fetch theirs.
        // Window-local values show as they stand.
        const bool columns =
            std::any_of(c.displays.begin(), c.displays.end(),
                        [](const ControlDesc::Display& s) { return !s.column.isNull(); });
        const CodeCheck* check = columns && !c.check.isNull() ? checkOf(window, c) : nullptr;
        bool found = false;
        if (check) {
            const QVariant value = valueOf(window, c.binding);
            if (!blank(value)) {
                prime(*check, value);
                found = fetches(*check);
            }
            if (!found) check->keyColumn.buffer().clear();
        }
        for (const ControlDesc::Display& shown : c.displays) {
            QString text;
            if (shown.column.isNull() || found || c.check.isNull())
                text = displayText(window, shown.column, shown.local, shown.picture);
            window.setText(shown.name, text.trimmed());
        }
    }
}

const CodeCheck* DescriptionBuilder::checkOf(WindowManager& window, const ControlDesc& entry) {
    if (entry.check.isNull()) return nullptr;
    const int which = window.CheckOf(entry.name);
    if (which < 0) return nullptr;
    if (which == 0 || which > static_cast<int>(entry.alternatives.size())) return &entry.check;
    return &entry.alternatives[static_cast<size_t>(which - 1)];
}

bool DescriptionBuilder::codeExists(WindowManager& window, const ControlDesc& entry,
                                    const QVariant& code) {
    const CodeCheck* check = checkOf(window, entry);
    if (!check) return true;
    Table& table = check->keyColumn.buffer();
    std::vector<QVariant> kept;
    for (int i = 0; i < static_cast<int>(table.def().columns.size()); ++i)
        kept.push_back(table.value(i));
    prime(*check, code);
    const bool found = fetches(*check);
    for (int i = 0; i < static_cast<int>(kept.size()); ++i) table.setValue(i, kept[i]);
    return found;
}

}  // namespace norva
