// The look-up window: one list over a table, its locator and sort header, select and exit.
#include "siblings/lookup/lookup_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/request.h"
#include "platform/ui/procedure_start.h"
#include "platform/ui/sort_header.h"
#include "suite/globals.h"

namespace siblings {

/// The list: row filling as the look-up says.
class LookupWindow::List : public norva::Browse {
public:
    // The window owns the list and declares it after spec_, so the list is destroyed first and its
    // reference to the window never outlives the spec it reads.
    List(LookupWindow& window, norva::Table& buffer)
        : norva::Browse(window, QStringLiteral("?Browse:1"), buffer), window_(window) {}
    // The check is needed because fillRow is optional and calling an empty std::function throws.
    void SetQueueRecord(norva::BrowseRow& row) override {
        if (window_.spec_.fillRow) window_.spec_.fillRow(row);
    }

private:
    LookupWindow& window_;
};

// A typed column wins over the field name: table FUN with column CODIGO gives "FUN:CODIGO", and
// field is used only when the column is null.
QString LookupColumn::source() const {
    if (column.isNull()) return field;
    return column.tableName() + QLatin1Char(':') + column.columnName();
}

// Leaves column null on purpose, since that is what makes source() fall back to the field name.
LookupColumn rowField(const QString& header, const QString& field, const QString& picture,
                      int width, Qt::Alignment alignment) {
    LookupColumn c;
    c.header = header;
    c.field = field;
    c.picture = picture;
    c.width = width;
    c.alignment = alignment;
    return c;
}

LookupWindow::LookupWindow(LookupSpec spec)
    : norva::WindowManager(spec.procedure), spec_(std::move(spec)) {
    // The table's buffer of this thread, the one the window runs on.
    norva::Table& buffer = spec_.table.buffer();
    const norva::TableDef& def = buffer.def();
    setTitle(spec_.title);
    auto* layout = new QVBoxLayout(dialog());
    list_ = std::make_unique<List>(*this, buffer);

    for (const LookupColumn& c : spec_.columns)
        list_->addColumn(c.header, c.picture, c.width, c.source(), c.alignment);
    if (spec_.orders.empty()) spec_.orders.push_back({norva::Key{def.primaryKey}, QString()});
    for (const LookupOrder& o : spec_.orders) {
        const int order = list_->addSortOrder(o.key);
        for (const LookupRange& r : spec_.ranges) list_->addRange(order, r.column.index(), r.value);
    }
    list_->setFilter(spec_.filter);

    // The locator types into the list's leading column.
    auto* prompt = new QLabel(
        spec_.columns.empty() ? QString() : spec_.columns.front().header + QStringLiteral(" :"),
        dialog());
    locator_ = new QLineEdit(dialog());
    add(QStringLiteral("?Locator"), locator_, prompt);
    auto* locatorRow = new QHBoxLayout;
    locatorRow->addWidget(prompt);
    locatorRow->addWidget(locator_, 1);
    layout->addLayout(locatorRow);
    for (int order = 1; order <= static_cast<int>(spec_.orders.size()); ++order)
        list_->setEntryLocator(order, QStringLiteral("?Locator"));

    if (spec_.orders.size() > 1) {
        auto* tabs = new QTabBar(dialog());
        for (const LookupOrder& order : spec_.orders) tabs->addTab(order.tab);
        // The list rereads in the window's context, as its own signals do.
        connect(tabs, &QTabBar::currentChanged, list_.get(),
                [this](int index) { inContext([this, index] { list_->setOrder(index + 1); }); });
        add(QStringLiteral("?CurrentTab"), tabs);
        layout->addWidget(tabs);
    }
    add(*list_);
    layout->addWidget(list_->view(), 1);
    list_->setStepLocator(1);
    list_->attachSortHeader();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* select = new QPushButton(QStringLiteral("Seleccionar"), dialog());
    list_->setButton(norva::BrowseAction::Select, QStringLiteral("?Select"), select);
    buttons->addWidget(select);
    auto* close = new QPushButton(QStringLiteral("Sa&lir"), dialog());
    add(QStringLiteral("?Close"), close);
    setCancelControl(QStringLiteral("?Close"));
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Wide enough for every column as the list draws it (never less than its heading or a value
    // of its picture), its frame and a vertical scroll bar; never wider than the screen.
    QTableView* view = list_->view();
    view->setAccessibleName(spec_.title);
    const auto fit = [this, view, layout] {
        int width = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        for (int i = 0; i < view->model()->columnCount(); ++i)
            if (!view->isColumnHidden(i)) width += view->columnWidth(i);
        const QMargins margins = layout->contentsMargins();
        width += margins.left() + margins.right();
        const QScreen* screen = dialog()->screen();
        const int widest = screen ? screen->availableGeometry().width() : 1200;
        dialog()->resize(std::clamp(width, std::max(420, dialog()->width()), std::max(420, widest)),
                         std::max(420, dialog()->height()));
    };
    fit();
    // The first rows may widen columns to their values: the window follows once.
    QObject::connect(list_.get(), &norva::Browse::reloaded, dialog(), fit,
                     Qt::SingleShotConnection);
}

// Defined here, where List is a complete type, because the unique_ptr must be able to delete it.
LookupWindow::~LookupWindow() = default;

norva::Browse& LookupWindow::list() { return *list_; }

// Takes the copy of the buffer that Kill puts back, so it must run before the list reads rows. If
// the base refuses to start, no copy is made.
bool LookupWindow::Init() {
    if (!norva::WindowManager::Init()) return false;
    norva::Table& buffer = list_->buffer();
    savedBuffer_.clear();
    for (int i = 0; i < buffer.columnCount(); ++i) savedBuffer_.push_back(buffer.value(i));
    primed_ = QVariant();
    if (request() != norva::SelectRecord) return true;
    // The primed value of the first key column the ranges leave free.
    const norva::TableDef& def = buffer.def();
    // Only the first order's key is considered, and without one the window opens with nothing
    // primed.
    const int key = list_->orderKey(1);
    if (key < 0) return true;
    for (int column : def.keys[static_cast<size_t>(key)].columns) {
        // With a key of company and code and a range on company, the company is skipped and the
        // code is taken.
        const bool ranged =
            std::any_of(spec_.ranges.begin(), spec_.ranges.end(),
                        [&](const LookupRange& r) { return r.column.index() == column; });
        if (ranged) continue;
        const QVariant v = buffer.value(column);
        // A blank value leaves primed_ null; later key columns are not tried in its place.
        if (!v.toString().trimmed().isEmpty()) primed_ = v;
        break;
    }
    return true;
}

// Positions the list and shows the same trimmed text in the locator, then lets the base handle the
// event as usual.
norva::EventResult LookupWindow::TakeEvent(const norva::WindowEvent& event) {
    if (event.kind == norva::EventKind::OpenWindow && primed_.isValid()) {
        const QString text = primed_.toString().trimmed();
        list_->locate(text);
        locator_->setText(text);
    }
    return norva::WindowManager::TakeEvent(event);
}

// The base's Kill comes last, after the response has decided whether the buffer keeps the chosen
// row. The second bound in the loop covers a copy that was never taken: nothing is restored then.
void LookupWindow::Kill() {
    norva::Table& buffer = list_->buffer();
    if (response() == norva::RequestCompleted) {
        if (spec_.chosen) spec_.chosen();
    } else {
        // Browsing moved the buffer; a look-up left without a choice gives it back as primed.
        for (int i = 0; i < buffer.columnCount() && i < static_cast<int>(savedBuffer_.size()); ++i)
            buffer.setValue(i, savedBuffer_[static_cast<size_t>(i)]);
    }
    norva::WindowManager::Kill();
}

norva::Long runLookup(LookupSpec spec) {
    // Opened from the host's "Tablas" menu, the look-up runs in a context of its own.
    return norva::runAsProcedure([spec = std::move(spec)]() mutable -> norva::Long {
        LookupWindow window(std::move(spec));
        return window.run();
    });
}

// The lambda captures nothing and reads GLO when called, so a changed company applies from the
// next reading. A blank company still yields a value, empty text, and does not remove the range.
LookupRange companyRange(norva::ColumnRef column) {
    return {std::move(column), [] { return QVariant(suite::GLO.CIAUSR.str().trimmed()); }};
}

LookupRange warehouseRange(norva::ColumnRef column) {
    return {std::move(column), [] { return QVariant(suite::GLO.BODEGA.str().trimmed()); }};
}

}  // namespace siblings
