// The preview window and its page view.
#include "platform/ui/report/report_preview.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace norva::report {

/// One page drawn at the zoom chosen.
class PageView : public QWidget {
public:
    // Keeps only a reference, so the document must outlive the view.
    PageView(const ReportDocument& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
        // Tells Qt not to clear the background first, so paintEvent has to cover every pixel; it
        // does so by filling the whole widget before the paper.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void show(int page, double scale) {
        page_ = page;
        scale_ = scale;
        // Thousandths of an inch to pixels: at 96 dpi and 75%, a letter page is 8500 * 0.75 * 96 /
        // 1000 = 612 wide and 792 high.
        const QSize size(qRound(doc_.pageSize().width() * scale_ * logicalDpiX() / 1000.0),
                         qRound(doc_.pageSize().height() * scale_ * logicalDpiY() / 1000.0));
        // The extra 16 pixels are the 8 pixel border that paintEvent leaves on each side; change
        // both together or the page is drawn at the wrong scale.
        setFixedSize(size + QSize(16, 16));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().dark());
        const QRect paper = rect().adjusted(8, 8, -8, -8);
        p.fillRect(paper, Qt::white);
        doc_.paintPage(page_, p, QRectF(paper));
    }

private:
    const ReportDocument& doc_;
    int page_ = 0;
    double scale_ = 1.0;
};

namespace {
// Runs parallel to kZoomTexts: the combo box's index picks the factor here, so both need the same
// order and length, and showPage clamps to the last index, 4.
const double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};
const char* const kZoomTexts[] = {"50%", "75%", "100%", "150%", "200%"};
}  // namespace

// The document is held by reference and must outlive the window. Signals are connected last, once
// the view and labels that showPage uses exist.
ReportPreview::ReportPreview(const ReportDocument& doc, const QString& title) : doc_(doc) {
    setTitle(title.isEmpty() ? QStringLiteral("Vista Preliminar") : title);
    auto* top = new QVBoxLayout(dialog());

    auto* bar = new QHBoxLayout;
    auto* previous = new QPushButton(QStringLiteral("< Anterior"), dialog());
    auto* next = new QPushButton(QStringLiteral("Siguiente >"), dialog());
    where_ = new QLabel(dialog());
    zoom_ = new QComboBox(dialog());
    for (const char* z : kZoomTexts) zoom_->addItem(QString::fromLatin1(z));
    // Starts at 75%.
    zoom_->setCurrentIndex(1);
    add(QStringLiteral("?Previous"), previous);
    add(QStringLiteral("?Next"), next);
    add(QStringLiteral("?Page"), where_);
    add(QStringLiteral("?Zoom"), zoom_);
    bar->addWidget(previous);
    bar->addWidget(next);
    bar->addWidget(where_);
    bar->addStretch(1);
    bar->addWidget(new QLabel(QStringLiteral("Zoom:"), dialog()));
    bar->addWidget(zoom_);
    top->addLayout(bar);

    auto* middle = new QHBoxLayout;
    pages_ = new QListWidget(dialog());
    pages_->setMaximumWidth(140);
    for (int i = 0; i < doc_.pageCount(); ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("Página %1").arg(i + 1), pages_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    pages_->setAccessibleName(QStringLiteral("Páginas a imprimir"));
    add(QStringLiteral("?Pages"), pages_);
    middle->addWidget(pages_);
    auto* scroll = new QScrollArea(dialog());
    scroll->setAlignment(Qt::AlignHCenter);
    view_ = new PageView(doc_, scroll);
    scroll->setWidget(view_);
    middle->addWidget(scroll, 1);
    top->addLayout(middle, 1);

    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    auto* print = new QPushButton(QStringLiteral("Imprimir"), dialog());
    auto* close = new QPushButton(QStringLiteral("Salir"), dialog());
    add(QStringLiteral("?Print"), print);
    add(QStringLiteral("?Close"), close);
    setCancelControl(QStringLiteral("?Close"));
    buttons_->addWidget(print);
    buttons_->addWidget(close);
    top->addLayout(buttons_);

    // showPage selects the row itself, which fires this signal again. It sets page_ beforehand, so
    // the comparison ends the loop. Row -1 means no selection.
    connect(pages_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != page_) showPage(row);
    });
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { showPage(page_); });
    dialog()->resize(900, 760);
    showPage(0);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::addButton(const QString& name, const QString& text,
                              std::function<void()> action) {
    auto* b = new QPushButton(text, dialog());
    add(name, b);
    // Index 0 is the stretch, so each new button goes to the left of those added earlier: adding A
    // and then B shows B, A, Imprimir, Salir.
    buttons_->insertWidget(1, b);
    actions_.emplace_back(name, std::move(action));
}

void ReportPreview::showPage(int page) {
    // Without pages the upper bound of the clamp below would be -1, under its lower bound, which
    // std::clamp does not allow.
    if (doc_.pageCount() == 0) {
        updateTexts();
        return;
    }
    page_ = std::clamp(page, 0, doc_.pageCount() - 1);
    view_->show(page_, kZooms[std::clamp(zoom_->currentIndex(), 0, 4)]);
    if (pages_->currentRow() != page_) pages_->setCurrentRow(page_);
    updateTexts();
}

void ReportPreview::updateTexts() {
    // An empty document reads "Página 0 de 0", and both conditions below then disable their
    // buttons.
    where_->setText(QStringLiteral("Página %1 de %2")
                        .arg(doc_.pageCount() == 0 ? 0 : page_ + 1)
                        .arg(doc_.pageCount()));
    setEnabled(QStringLiteral("?Previous"), page_ > 0);
    setEnabled(QStringLiteral("?Next"), page_ + 1 < doc_.pageCount());
}

std::vector<int> ReportPreview::tickedPages() const {
    std::vector<int> out;
    // Row i of the list is page i, since the constructor adds one row per page in order.
    for (int i = 0; i < pages_->count(); ++i)
        if (pages_->item(i)->checkState() == Qt::Checked) out.push_back(i);
    return out;
}

void ReportPreview::setTicked(int page, bool ticked) {
    // item() gives null for a row that does not exist, so a page out of range is ignored.
    if (QListWidgetItem* item = pages_->item(page))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// The built-in names are tested first, so an added button that reuses one never gets its action
// called. Names not found here, "?Close" among them, go to the base class.
EventResult ReportPreview::TakeAccepted(const QString& control) {
    if (control == QLatin1String("?Previous")) {
        showPage(page_ - 1);
        return EventResult::Handled;
    }
    if (control == QLatin1String("?Next")) {
        showPage(page_ + 1);
        return EventResult::Handled;
    }
    if (control == QLatin1String("?Print")) {
        // Only this path fills accepted_. An empty list here means print nothing, whereas
        // printPages takes an empty list as all pages, so callers must test for it first.
        accepted_ = tickedPages();
        setResponse(RequestCompleted);
        post(EventKind::CloseWindow);
        return EventResult::Handled;
    }
    for (const auto& [name, action] : actions_) {
        if (control.compare(name, Qt::CaseInsensitive) != 0) continue;
        action();
        return EventResult::Handled;
    }
    return WindowManager::TakeAccepted(control);
}

}  // namespace norva::report
