// The builder of described windows: layout, names, groups, bindings, hints, icons and accessible
// names, one control kind at a time.
#include "platform/ui/description_builder.h"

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

#include "platform/core/picture.h"
#include "platform/ui/browse.h"
#include "platform/ui/form.h"
#include "platform/ui/queue_list.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"

namespace norva {

namespace {

/// Characters an "@s20" picture holds; 0 for other pictures.
int textWidth(const QString& picture) {
    // For "@s20" the text after the first two characters is "20", giving 20. When the rest is not
    // a plain number toInt gives 0, which callers read as no limit.
    if (pictureKind(picture) != PictureKind::Text) return 0;
    return picture.mid(2).toInt();
}

/// Characters a picture shows, roughly, for the entry's width.
int shownWidth(const ControlDesc& c) {
    // The first source that gives a width wins: the control's own, the text picture's length, ten
    // for a date, then the leading digits of the picture.
    if (c.width > 0) return c.width;
    if (const int n = textWidth(c.picture)) return n;
    if (pictureKind(c.picture) == PictureKind::Date) return 10;
    QString digits;
    for (QChar ch : c.picture.mid(2))
        if (ch.isDigit())
            digits += ch;
        else
            break;
    // "@n14.2" collects "14" and stops at the point, giving 14. "@n-14.2" stops at the sign with
    // nothing collected, so the minimum of 4 applies.
    return std::max(4, digits.toInt());
}

// Drops the mnemonic marks, so "&Insertar" is read as "Insertar". The text is taken by value, so
// the caller's string keeps its marks.
QString plain(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

/// A framed button's accessible name: its text and the frame's word ("Insertar orden").
QString framedName(const QString& text, const QString& frame) {
    return plain(text) + QLatin1Char(' ') + frame.toLower();
}

// Fills in what is known and leaves the rest of the widget alone. The name falls back to the hint,
// and the tool tip prefers the tip over the hint. A later call or setAccessibleName replaces the
// name, which addTab and framed buttons rely on.
void describe(QWidget* w, const QString& name, const QString& hint,
              const QString& tip = QString()) {
    const QString text = plain(name);
    // A control with neither text nor hint keeps what Qt reads for it (a label its text, an
    // entry its buddy); an internal name is never read out.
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
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever of them is
    // next or has the focus. Turning it off keeps Enter from doing that.
    b->setAutoDefault(false);
    return b;
}

/// The small button beside an entry ("...", "C"): as wide as its text.
QPushButton* makeRowButton(QWidget* parent, const QString& text) {
    QPushButton* b = makeButton(parent, text);
    // A maximum, not a fixed width: it stops the layout from stretching the button, with 24 pixels
    // for its borders.
    b->setMaximumWidth(b->fontMetrics().horizontalAdvance(text) + 24);
    return b;
}

}  // namespace

// ---- Layout

QGridLayout* DescriptionBuilder::Layout::grid() {
    // Rows placed one after another share one grid, which keeps their prompts and entries aligned.
    // Placing a button, a full-width widget or entering another area drops the pointer, so the
    // next row opens a new grid below.
    if (!grid_) {
        grid_ = new QGridLayout;
        // Column 0 holds prompts, 1 the entries and 2 onwards the display fields; column 3 takes
        // the spare width.
        grid_->setColumnStretch(3, 1);
        area_->addLayout(grid_);
        // Row numbers start again with each grid, so callers must ask for grid() before they take
        // nextRow().
        row_ = 0;
    }
    return grid_;
}

QHBoxLayout* DescriptionBuilder::Layout::buttons(QWidget* parent, const QString& frame) {
    // Ends the current grid, so rows described after the buttons get a new one below them instead
    // of growing the grid above.
    grid_ = nullptr;
    if (!buttons_) {
        buttons_ = new QHBoxLayout;
        // The leading stretch pushes the buttons to the right edge.
        buttons_->addStretch(1);
        area_->addLayout(buttons_);
        framed_ = nullptr;
    }
    if (frame.isEmpty()) {
        // A button without a frame closes the open box. Buttons framed A, A, none, A therefore
        // give two boxes titled A with the plain button between them.
        framed_ = nullptr;
        return buttons_;
    }
    // A button of a frame goes in that frame's titled box, which the buttons after it of the
    // same frame share.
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

void DescriptionBuilder::Layout::across(QWidget* w, int stretch, bool beside) {
    // A full-width widget ends both the grid and the button row, so whatever follows is laid out
    // beneath it.
    grid_ = nullptr;
    buttons_ = nullptr;
    // Beside the widget placed last: both share one row, each its stretch of the width.
    auto& [last, lastStretch] = lastAcross_[area_];
    // indexOf sees only widgets placed directly in the area. Once the last widget has moved into a
    // shared row this gives -1, so a third widget asking to stand beside it gets a row of its own:
    // a row holds two at most.
    const int at = last ? area_->indexOf(last) : -1;
    if (beside && at >= 0) {
        auto* row = new QHBoxLayout;
        // takeAt hands over the layout item, which must be deleted here; the widget itself lives
        // on and is put into the new row.
        delete area_->takeAt(at);
        // At least 1 each, since a stretch of 0 beside a positive one would leave that widget only
        // its minimum share. Stretches 0 and 3 become 1 and 3.
        row->addWidget(last, std::max(1, lastStretch));
        row->addWidget(w, std::max(1, stretch));
        // The row goes back to the place the first widget had and takes the larger of the two
        // stretches: 1 and 2 give the row 2.
        area_->insertLayout(at, row, std::max(lastStretch, stretch));
    } else {
        area_->addWidget(w, stretch);
    }
    // These are references into lastAcross_, so the assignments record the widget for this area;
    // each tab page remembers its own last one.
    last = w;
    lastStretch = stretch;
}

// Makes an area the target of everything placed next. The old grid and button row belong to the
// previous area and must be let go, or new controls would land there. The framed box needs no
// reset, as buttons() does it with each new row.
void DescriptionBuilder::Layout::enter(QVBoxLayout* area) {
    area_ = area;
    grid_ = nullptr;
    buttons_ = nullptr;
}

// ---- The window

DescriptionBuilder::DescriptionBuilder(WindowManager& window, const WindowDescription& description)
    : w(window), d(description), form(dynamic_cast<Form*>(&window)), parent(window.dialog()) {}

// Creates the controls in the order of the description, which fixes both their place and their
// focus order, then lets finish() make the links that need all of them to exist. The window's
// lists must have been made before this runs.
void DescriptionBuilder::build() {
    QDialog* dialog = w.dialog();
    if (!d.title.isEmpty()) w.setTitle(d.title);
    if (!d.helpId.isEmpty()) dialog->setWhatsThis(d.helpId);
    // A name the window has already set wins over the description's process.
    if (w.procedureName().isEmpty()) w.setProcedureName(d.process);
    // A vertical layout already on the dialog is kept and added to.
    auto* top = qobject_cast<QVBoxLayout*>(dialog->layout());
    if (!top) top = new QVBoxLayout(dialog);
    layout.enter(top);
    // Sheets are placed in this top area, and endSheet() comes back to it, so a sheet never lands
    // inside another sheet's page.
    sheetArea = top;

    // One call per control kind, in window order.
    for (const ControlDesc& c : d.controls) {
        switch (c.kind) {
            case ControlKind::Sheet:
                addSheet(c);
                break;
            case ControlKind::Tab:
                addTab(c);
                break;
            case ControlKind::EndSheet:
                endSheet();
                break;
            case ControlKind::Entry:
                addEntry(c);
                break;
            case ControlKind::Display:
                addDisplay(c);
                break;
            case ControlKind::Check:
                addCheck(c);
                break;
            case ControlKind::DropList:
                addDropList(c);
                break;
            case ControlKind::TextBox:
                addTextBox(c);
                break;
            case ControlKind::Label:
            case ControlKind::Heading:
                addLabel(c);
                break;
            case ControlKind::Button:
                addButton(c);
                break;
            case ControlKind::List:
                addList(c);
                break;
            case ControlKind::QueueList:
                addQueueList(c);
                break;
            case ControlKind::Progress:
                addProgress(c);
                break;
        }
    }
    finish();
}

// Collects widgets in the order of the calls; finish() chains them for the Tab key. Those that
// take no focus are left out.
void DescriptionBuilder::place(QWidget* widget) {
    if (widget->focusPolicy() != Qt::NoFocus) focusOrder.push_back(widget);
}

Browse* DescriptionBuilder::browseNamed(const QString& name) const {
    for (Browse* b : w.browses())
        if (b->name().compare(name, Qt::CaseInsensitive) == 0) return b;
    return nullptr;
}

// ---- Sheets and tabs

void DescriptionBuilder::addSheet(const ControlDesc& c) {
    sheet = new QTabWidget(parent);
    w.add(c.name, sheet);
    // No name is passed, so the hint serves as the accessible name until the first tab replaces it
    // with the tab texts.
    describe(sheet, QString(), c.hint);
    layout.enter(sheetArea);
    layout.across(sheet, c.stretch, c.beside);
}

void DescriptionBuilder::addTab(const ControlDesc& c) {
    // A tab outside a sheet, before the first one or after endSheet(), is skipped, and the
    // controls after it stay in the current area.
    if (!sheet) return;
    auto* page = new QWidget(sheet);
    auto* pageLayout = new QVBoxLayout(page);
    sheet->addTab(page, c.text);
    w.add(c.name, page);
    describe(page, c.text, c.hint);
    // A sheet is read by its tabs.
    QStringList tabs;
    // Rebuilt with each tab added: "&Datos" and "&Notas" give "Datos, Notas".
    for (int i = 0; i < sheet->count(); ++i) tabs << plain(sheet->tabText(i));
    sheet->setAccessibleName(tabs.join(QStringLiteral(", ")));
    // Controls described from here on go into this page, until the next tab or the end of the
    // sheet.
    layout.enter(pageLayout);
}

void DescriptionBuilder::endSheet() {
    // Without a current sheet, addTab() does nothing until another sheet begins.
    sheet = nullptr;
    layout.enter(sheetArea);
}

// ---- Rows: entries, display fields, check boxes, drop lists, text boxes, labels

void DescriptionBuilder::addEntry(const ControlDesc& c) {
    QGridLayout* grid = layout.grid();
    const int row = layout.nextRow();
    // An entry without a prompt text has no prompt (a field shown under a list).
    QLabel* prompt = c.text.isEmpty() ? nullptr : new QLabel(c.text, parent);
    auto* edit = new QLineEdit(parent);
    // "@s20" limits typing to 20 characters; pictures that give no length keep Qt's own limit.
    if (const int n = textWidth(c.picture)) edit->setMaxLength(n);
    if (pictureKind(c.picture) == PictureKind::Number) edit->setAlignment(Qt::AlignRight);
    if (c.readOnly) edit->setReadOnly(true);
    // The form a date is typed in, shown while the entry is empty ("dd.mm.aaaa").
    edit->setPlaceholderText(inputForm(c.picture));
    // The width is capped at 30 average characters plus 12 pixels. An "@s60" entry starts out 30
    // wide yet still accepts 60.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * std::min(shownWidth(c), 30) +
                          12);
    w.add(c.name, edit, prompt);
    describe(edit, spokenName(c), c.hint, c.tip);
    // Collects the names of all that belongs to this entry for setGroup below. An entry ?A with a
    // prompt and a look-up button ?B gives ?A:PROMPT, ?A, ?B.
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
        // The button shows only a short text such as "...", so it is described by the entry's
        // prompt instead.
        describe(b, c.text, c.hint, c.tip);
        cell->addWidget(b);
        members << c.button;
        place(b);
    }
    // A calendar naming the look-up button is that button.
    if (!c.calendar.isEmpty() && c.calendar.compare(c.button, Qt::CaseInsensitive) != 0) {
        QPushButton* b = makeRowButton(parent, c.calendarText);
        w.add(c.calendar, b);
        describe(b, c.text, c.hint, c.tip);
        cell->addWidget(b);
        members << c.calendar;
        place(b);
    }
    // With no display fields the cell spans columns 1 to 3, and the stretch keeps the buttons
    // close to the entry. With display fields the cell keeps to column 1, leaving the columns from
    // 2 on to them.
    cell->addStretch(c.displays.empty() ? 1 : 0);
    grid->addLayout(cell, row, 1, 1, c.displays.empty() ? 3 : 1);
    int column = 2;
    for (const ControlDesc::Display& shown : c.displays) {
        auto* display = new QLineEdit(parent);
        display->setReadOnly(true);
        // Display fields only show values, so they stay out of the Tab order and are not passed to
        // place().
        display->setFocusPolicy(Qt::NoFocus);
        w.add(shown.name, display);
        describe(display, c.text, c.hint, c.tip);
        // The first display takes columns 2 and 3 and so gets the stretching column; the next ones
        // stand in columns 4, 6 and so on, one column each.
        grid->addWidget(display, row, column, 1, column == 2 ? 2 : 1);
        column += 2;
        members << shown.name;
    }
    w.setGroup(c.name, members);
    if (c.required) w.setRequired(c.name);
    // form is null when the window is not a Form. The entry is then still built and registered,
    // but bound to no field.
    if (form) form->bindField(c.name, c.text, edit, c.binding, c.picture);
}

void DescriptionBuilder::addDisplay(const ControlDesc& c) {
    QGridLayout* grid = layout.grid();
    auto* display = new QLineEdit(parent);
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::NoFocus);
    // Display fields may be wider than entries: the cap is 40 characters instead of 30.
    display->setMinimumWidth(
        display->fontMetrics().averageCharWidth() * std::min(shownWidth(c), 40) + 12);
    if (pictureKind(c.picture) == PictureKind::Number) display->setAlignment(Qt::AlignRight);
    w.add(c.name, display);
    describe(display, spokenName(c), c.hint, c.tip);
    // Starts in column 1, under the entries, as a display field has no prompt. It is not bound to
    // a form field either.
    grid->addWidget(display, layout.nextRow(), 1, 1, 3);
}

void DescriptionBuilder::addCheck(const ControlDesc& c) {
    QGridLayout* grid = layout.grid();
    auto* box = new QCheckBox(c.text, parent);
    w.add(c.name, box);
    describe(box, c.text, c.hint, c.tip);
    // The text stands beside the box itself, so column 0 stays empty and the box lines up with the
    // entries.
    grid->addWidget(box, layout.nextRow(), 1, 1, 3);
    place(box);
    // The empty argument is the picture, which a check box lacks; the two values after it are
    // those for checked and unchecked.
    if (form) form->bindField(c.name, c.text, box, c.binding, {}, c.trueValue, c.falseValue);
}

void DescriptionBuilder::addDropList(const ControlDesc& c) {
    QGridLayout* grid = layout.grid();
    const int row = layout.nextRow();
    auto* prompt = new QLabel(c.text, parent);
    auto* combo = new QComboBox(parent);
    // The items go in before bindField, so the form gets a combo box that already holds its
    // choices.
    combo->addItems(c.items);
    w.add(c.name, combo, prompt);
    w.setGroup(c.name, {c.name + QStringLiteral(":PROMPT"), c.name});
    describe(combo, c.text, c.hint, c.tip);
    grid->addWidget(prompt, row, 0);
    grid->addWidget(combo, row, 1);
    place(combo);
    if (form)
        form->bindField(c.name, c.text, combo, c.binding, {}, {}, {}, c.values, c.defaultItem);
}

void DescriptionBuilder::addTextBox(const ControlDesc& c) {
    QGridLayout* grid = layout.grid();
    const int row = layout.nextRow();
    // A text box under a label of its own has no prompt.
    QLabel* prompt = c.text.isEmpty() ? nullptr : new QLabel(c.text, parent);
    auto* text = new QPlainTextEdit(parent);
    // Tab moves on to the next control instead of typing a tab character, which would trap
    // keyboard users in the box.
    text->setTabChangesFocus(true);
    // At most about four lines of text plus 12 pixels, so the box does not take the room of the
    // lists.
    text->setMaximumHeight(text->fontMetrics().height() * 4 + 12);
    w.add(c.name, text, prompt);
    if (prompt) {
        w.setGroup(c.name, {c.name + QStringLiteral(":PROMPT"), c.name});
        grid->addWidget(prompt, row, 0, Qt::AlignTop);
    }
    describe(text, spokenName(c), c.hint, c.tip);
    // With a prompt the box takes columns 1 to 3, without one all four.
    grid->addWidget(text, row, prompt ? 1 : 0, 1, prompt ? 3 : 4);
    place(text);
    if (form) form->bindField(c.name, c.text, text, c.binding, {});
}

void DescriptionBuilder::addLabel(const ControlDesc& c) {
    QGridLayout* grid = layout.grid();
    auto* label = new QLabel(c.text, parent);
    if (c.kind == ControlKind::Heading) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    // A label without a name is only laid out; the window cannot reach it by name.
    if (!c.name.isEmpty()) w.add(c.name, label);
    describe(label, c.text, c.hint, c.tip);
    grid->addWidget(label, layout.nextRow(), 0, 1, 4);
}

// ---- Buttons

void DescriptionBuilder::addButton(const ControlDesc& c) {
    QPushButton* b = makeButton(parent, c.text);
    if (!c.icon.isEmpty()) b->setIcon(iconForFile(c.icon));
    // A list's action button is registered by its list, here in window order; after
    // another list's buttons it starts a row of its own.
    Browse* owner = c.actionList.isEmpty() ? nullptr : browseNamed(c.actionList);
    // When the named list is not found, the button is treated as a plain one and registered
    // directly with the window.
    if (owner) {
        // setButton registers the button with the window itself, so only the other branch calls
        // add.
        owner->setButton(c.action, c.name, b);
        // Framed rows are told apart by their frames and may share a row.
        if (!lastButtonList.isEmpty() && c.frame.isEmpty() &&
            c.actionList.compare(lastButtonList, Qt::CaseInsensitive) != 0)
            layout.breakButtons();
        // Only list buttons change this, so a plain button between two lists' buttons does not
        // hide the change of list. Unframed buttons of lists A, A, B put the third in a new row.
        lastButtonList = c.actionList;
    } else {
        w.add(c.name, b);
    }
    describe(b, c.text, c.hint, c.tip);
    if (!c.frame.isEmpty()) {
        // The frame's word follows the button's text, also when the window changes the text
        // ("Complementar orden").
        b->setProperty("norvaFrame", c.frame);
        // Must come after describe(), which has just set the name from the text alone.
        b->setAccessibleName(framedName(b->text(), c.frame));
    }
    layout.buttons(parent, c.frame)->addWidget(b);
    place(b);
    if (c.role == ButtonRole::Ok) w.setOkControl(c.name);
    if (c.role == ButtonRole::Cancel || c.role == ButtonRole::Close) w.setCancelControl(c.name);
    // A Close button is also the cancel control set above, but it turns off cancelling by Escape
    // for the window.
    if (c.role == ButtonRole::Close) w.setEscapeCancels(false);
}

// ---- Lists and progress

void DescriptionBuilder::addList(const ControlDesc& c) {
    Browse* list = nullptr;
    for (Browse* b : w.browses())
        if (b->name().compare(c.name, Qt::CaseInsensitive) == 0) list = b;
    if (!list) return;  // the binding test reports a list the window did not make
    for (const ListColumn& col : c.columns) {
        // A table column is named by table and column, as in "OCP:NRO_OC", the form addColumn
        // looks for; otherwise the row field's name is passed.
        const QString source = col.column.isNull() ? col.field
                                                   : col.column.tableName() + QLatin1Char(':') +
                                                         col.column.columnName();
        const int n = list->addColumn(col.header, col.picture, col.width, source, col.alignment);
        if (!col.icons.isEmpty()) list->setIconColumn(n, col.icons);
        if (col.clickAccepts) list->setClickAccepts(n);
    }
    // Columns naming the same group stand under one heading.
    for (size_t i = 0; i < c.columns.size(); ++i) {
        // Only the first column of a run goes on; columns without a group and those continuing the
        // run before are skipped.
        if (c.columns[i].group.isEmpty() || (i > 0 && c.columns[i - 1].group == c.columns[i].group))
            continue;
        size_t last = i;
        while (last + 1 < c.columns.size() && c.columns[last + 1].group == c.columns[i].group)
            ++last;
        // Groups "", A, A, B give the calls (1, 2, A) and (3, 3, B). The width is read from the
        // run's first column. Positions in the description serve as column numbers, so the list
        // must have no columns before this method adds them.
        list->setGroup(static_cast<int>(i), static_cast<int>(last), c.columns[i].group,
                       c.columns[i].groupWidth);
    }
    for (const QString& field : c.hiddenFields) list->addHiddenField(field);
    for (const ListOrder& o : c.orders) {
        // The number returned ties the ranges and locators below to this order. Orders are
        // numbered as they are added, so their sequence in the description matters to orderOfTab.
        const int order = list->addSortOrder(o.key);
        for (const auto& [column, value] : o.ranges) list->addRange(order, column.index(), value);
        if (!o.entryLocator.isEmpty()) list->setEntryLocator(order, o.entryLocator);
        if (o.stepLocator) list->setStepLocator(order);
    }
    if (!c.filter.isEmpty()) list->setFilter(c.filter);
    if (!c.parentList.isEmpty()) {
        for (Browse* b : w.browses()) {
            if (b->name().compare(c.parentList, Qt::CaseInsensitive) != 0) continue;
            std::vector<std::pair<int, int>> pairs;
            // Child column first, parent column second, the order setParent expects.
            for (const auto& [child, parentColumn] : c.parentColumns)
                pairs.emplace_back(child.index(), parentColumn.index());
            list->setParent(*b, std::move(pairs));
        }
    }
    if (!c.hint.isEmpty()) list->view()->setToolTip(c.hint);
    // A list with neither spoken name nor text is read by the window's title, so set the title
    // before the controls, as build() does.
    list->view()->setAccessibleName(spokenName(c).isEmpty() ? w.dialog()->windowTitle()
                                                            : spokenName(c));
    if (!c.hint.isEmpty()) list->view()->setAccessibleDescription(c.hint);
    if (c.rows > 0) {
        // Room for its heading (two lines under a group) and its rows.
        QTableView* v = list->view();
        const int row = v->verticalHeader()->defaultSectionSize();
        // Three row heights for the heading plus the rows asked for: with rows of 24 pixels and
        // c.rows at 10 that is 312, plus the frame on both sides.
        v->setMinimumHeight(3 * row + c.rows * row + 2 * v->frameWidth());
    }
    w.add(*list);
    layout.across(list->view(), c.stretch);
    place(list->view());
    // Only lists recorded here are given tabs and a sort header in finish().
    lists.push_back(list);
}

void DescriptionBuilder::addQueueList(const ControlDesc& c) {
    QueueList* list = nullptr;
    // Searches the direct children only, so the window must have created the queue list as its own
    // child object; otherwise it is left out of the layout.
    for (QueueList* q : w.findChildren<QueueList*>(QString(), Qt::FindDirectChildrenOnly))
        if (q->name().compare(c.name, Qt::CaseInsensitive) == 0) list = q;
    if (!list) return;
    // The columns come from row fields alone; a table column in the description is not looked at
    // here.
    for (const ListColumn& col : c.columns)
        list->addColumn(col.header, col.picture, col.width, col.field, col.alignment);
    if (!c.hint.isEmpty()) list->view()->setToolTip(c.hint);
    list->view()->setAccessibleName(spokenName(c).isEmpty() ? w.dialog()->windowTitle()
                                                            : spokenName(c));
    if (!c.hint.isEmpty()) list->view()->setAccessibleDescription(c.hint);
    w.add(c.name, list->view());
    layout.across(list->view(), c.stretch);
    place(list->view());
}

void DescriptionBuilder::addProgress(const ControlDesc& c) {
    auto* bar = new QProgressBar(parent);
    // Runs from 0 to 100, so the window sets it as a percentage.
    bar->setRange(0, 100);
    bar->setValue(0);
    w.add(c.name, bar);
    describe(bar, c.text, c.hint);
    layout.across(bar);
}

// ---- After every control

void DescriptionBuilder::finish() {
    QDialog* dialog = w.dialog();
    // Entry locators name entries that may come after their list; tabs choose orders by the
    // sheet they name.
    for (const ControlDesc& c : d.controls) {
        if (c.kind != ControlKind::List || c.tabs.isEmpty()) continue;
        // Null when the name belongs to no tab sheet; the list then keeps its order independent of
        // tabs.
        auto* tabs = qobject_cast<QTabWidget*>(w.control(c.tabs));
        for (Browse* list : lists)
            if (tabs && list->name().compare(c.name, Qt::CaseInsensitive) == 0)
                list->followTabs(tabs, c.orderOfTab);
    }
    for (Browse* list : lists) {
        const ControlDesc* c = d.find(list->name());
        if (!c || !c->sortHeader) continue;
        // The key has to be set before attachSortHeader(), which is also why this waits until the
        // columns exist.
        if (c->sortKey.index >= 0) list->setSortHeaderKey(c->sortKey);
        list->attachSortHeader();
    }
    // Links each widget to the one before it: a, b, c becomes a to b, then b to c. Starting at 1
    // makes an empty or single-entry list do nothing.
    for (size_t i = 1; i < focusOrder.size(); ++i)
        QWidget::setTabOrder(focusOrder[i - 1], focusOrder[i]);

    // The look-ups opened by number are the window's procedures of those numbers.
    for (const ControlDesc& c : d.controls) {
        if (c.kind != ControlKind::Entry) continue;
        // The pointers lead into the description, which stays unchanged during the loop. The
        // entry's main check comes first, then its alternatives.
        std::vector<const CodeCheck*> checks{&c.check};
        for (const CodeCheck& other : c.alternatives) checks.push_back(&other);
        for (const CodeCheck* check : checks) {
            // Look-ups that are unset or carry no positive procedure number have nothing to
            // register.
            if (check->lookup.isNull() || check->lookup.run <= 0) continue;
            // Copied so that the stored procedure does not depend on the description after the
            // builder is done.
            const LookupCall call = check->lookup;
            w.setProcedure(call.run, [call] { call(); });
        }
    }
    w.statusBar();
    // Both sizes must be given; otherwise the dialog's size is left to its layout.
    if (d.width > 0 && d.height > 0) dialog->resize(d.width, d.height);
}

}  // namespace norva
