// Column sort header: header clicks, pressed frame, header marks and the order text handed on.
#include "platform/ui/sort_header.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

using norva::SortColumn;
using norva::SortHeader;
using norva::SortKeyColumn;
using Click = SortHeader::Click;

// Sends mouse events to the header of a real table and checks three results: the marked header
// texts, the order text and the calls made on the list. The fixture lays out a seven-column table,
// start() ties the sort header to it and to a recording target, and the click helpers turn a
// column and a click kind into press and release events. Each test calls start() before clicking.
// Recorded calls pile up, so tests clear them before the part they measure. The environment here
// owns the one QApplication all of them share.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps a reference to argc and the argv pointer for its whole life, so they
        // are static rather than locals of SetUp().
        static int argc = 1;
        static char name[] = "sort_header_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // Destroys the application while main() is still running, after the tests' widgets are gone,
    // instead of during static destruction.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Initialising this constant registers the environment before main() runs the tests. GoogleTest
// takes ownership and deletes it.
[[maybe_unused]] const auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Records what the sort header asks of its list.
class RecordingTarget : public norva::SortTarget {
public:
    bool applyOrderText(const QString& text) override {
        // Recorded before the answer is given, so a refused order shows up in the calls too.
        calls << "apply:" + text;
        return accept;
    }
    void sortLoadedRows(const QString& text) override { calls << "sort:" + text; }
    void newSelection() override { calls << "select"; }
    // One list for the three calls, told apart by prefix, so tests can check their order as well
    // as their content.
    QStringList calls;
    bool accept = true;  ///< whether the list takes the orders it is given
};

// The values are column positions, so they must follow the order of kPlain and of the column list
// in start().
enum Col { kIcon, kNumero, kEmision, kTotal, kProveedor, kHora, kFactor };

// The space after "Proveedor" matters: one case checks that it is trimmed before the mark is
// added.
const QStringList kPlain = {"", "Número", "Emisión", "Total", "Proveedor ", "Hora", "Factor"};

// Starts from the plain texts and replaces the given columns, so each comparison also checks that
// the other headers carry no mark.
QStringList marked(std::initializer_list<std::pair<int, QString>> marks) {
    QStringList texts = kPlain;
    for (const auto& [column, text] : marks) texts[column] = text;
    return texts;
}

// The flag is the direction: true gives "+CIA" and false gives "-NRO_OC" at the end of the order
// text.
const QList<SortKeyColumn> kKey = {{"CIA", true}, {"NRO_OC", false}};

class SortHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        edit_ = new QLineEdit(&window_);
        view_ = new QTableView(&window_);
        layout->addWidget(edit_);
        layout->addWidget(view_);
        model_.setRowCount(3);
        model_.setColumnCount(kPlain.size());
        model_.setHorizontalHeaderLabels(kPlain);
        view_->setModel(&model_);
        // Seven columns of 90 take 630 of the window's 800 pixels, so each header is in view and
        // its centre can be clicked.
        for (int c = 0; c < kPlain.size(); ++c) view_->setColumnWidth(c, 90);
        window_.resize(800, 300);
        window_.show();
        // Lets the layout settle, since the click positions are computed from the sections' real
        // geometry.
        QApplication::processEvents();
        // Focus starts in the edit so that a test can see a header press move it to the list.
        edit_->setFocus();
    }

    void start(const QList<SortKeyColumn>& key) {
        // One entry per table column, in order: header text, field and picture. An entry without a
        // field cannot be sorted. Fields with an "@s" picture appear as UPPER(...) in the order
        // text, the rest as they are.
        header_.start(view_, &target_,
                      {
                          {QString(), QString(), QString()},  // mark column, no field
                          {"Número", "NRO_OC", "@s16"},
                          {"Emisión", "FEC_EMI", "@d6."},
                          {"Total", "TOTAL", "@n-12.2"},
                          {"Proveedor ", "PROVEEDOR", "@s40"},
                          {QString(), "HORA", "t4"},  // header text read from the list
                          {"Factor", "FACTOR", "@e12."},
                      },
                      key);
    }

    // A header view receives its mouse events through its viewport, so events and positions both
    // use that widget.
    QWidget* viewport() const { return view_->horizontalHeader()->viewport(); }
    QRect cell(int column) const {
        const QHeaderView* h = view_->horizontalHeader();
        return QRect(h->sectionViewportPosition(column), 0, h->sectionSize(column),
                     h->viewport()->height());
    }
    QPoint center(int column) const { return cell(column).center(); }

    bool send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, QPointF(pos), QPointF(viewport()->mapToGlobal(pos)), button, held,
                      mods);
        // sendEvent() delivers at once, so results can be checked right after the call without
        // running the event loop.
        return QApplication::sendEvent(viewport(), &e);
    }
    static Qt::KeyboardModifiers modifiers(Click kind) {
        return kind == Click::Ctrl    ? Qt::ControlModifier
               : kind == Click::Shift ? Qt::ShiftModifier
                                      : Qt::NoModifier;
    }
    void press(QPoint pos, Click kind = Click::Plain) {
        // Qt reports the buttons held after the event: the left one on a press, none on a release.
        send(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, modifiers(kind));
    }
    void moveTo(QPoint pos) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint pos, Click kind = Click::Plain) {
        send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, modifiers(kind));
    }
    void click(int column, Click kind = Click::Plain) {
        press(center(column), kind);
        release(center(column), kind);
    }

    QWidget window_;
    QLineEdit* edit_ = nullptr;
    QTableView* view_ = nullptr;
    QStandardItemModel model_;
    RecordingTarget target_;
    // Declared last and so destroyed first, while the view and the target it was started with
    // still exist.
    SortHeader header_;
};

// One row of the click table: the clicks are made in order, and headers and order are what must
// stand after the last one.
struct ClickCase {
    const char* name;
    bool withKey;
    std::vector<std::pair<int, Click>> clicks;
    QStringList headers;
    QString order;
};

// The order text lists the clicked columns in the order they were added, then the key columns not
// yet named. Clicking "Número" twice gives "-UPPER(NRO_OC),+CIA": the key's own NRO_OC is dropped
// because the click already covers it. Marks carry a number once there are two or more columns.
TEST_F(SortHeaderTest, ClicksMarkTheHeadersAndHandTheOrderToTheList) {
    const Click P = Click::Plain, C = Click::Ctrl;
    const ClickCase cases[] = {
        {"single ascending",
         true,
         {{kEmision, P}},
         marked({{kEmision, "Emisión[+]"}}),
         "+FEC_EMI,+CIA,-NRO_OC"},
        {"same header twice reverses",
         true,
         {{kEmision, P}, {kEmision, P}},
         marked({{kEmision, "Emisión[-]"}}),
         "-FEC_EMI,+CIA,-NRO_OC"},
        {"third click ascending again",
         true,
         {{kEmision, P}, {kEmision, P}, {kEmision, P}},
         marked({{kEmision, "Emisión[+]"}}),
         "+FEC_EMI,+CIA,-NRO_OC"},
        {"another header starts ascending alone",
         true,
         {{kEmision, P}, {kEmision, P}, {kTotal, P}},
         marked({{kTotal, "Total[+]"}}),
         "+TOTAL,+CIA,-NRO_OC"},
        {"key column already in the order is not repeated",
         true,
         {{kNumero, P}, {kNumero, P}},
         marked({{kNumero, "Número[-]"}}),
         "-UPPER(NRO_OC),+CIA"},
        {"header text trimmed before its mark",
         true,
         {{kProveedor, P}},
         marked({{kProveedor, "Proveedor[+]"}}),
         "+UPPER(PROVEEDOR),+CIA,-NRO_OC"},
        {"ctrl adds numbered columns",
         true,
         {{kProveedor, C}, {kEmision, C}},
         marked({{kProveedor, "Proveedor[+1]"}, {kEmision, "Emisión[+2]"}}),
         "+UPPER(PROVEEDOR),+FEC_EMI,+CIA,-NRO_OC"},
        {"ctrl again reverses only that column",
         true,
         {{kProveedor, C}, {kEmision, C}, {kEmision, C}},
         marked({{kProveedor, "Proveedor[+1]"}, {kEmision, "Emisión[-2]"}}),
         "+UPPER(PROVEEDOR),-FEC_EMI,+CIA,-NRO_OC"},
        {"first column keeps its direction when a second is added",
         true,
         {{kEmision, P}, {kEmision, P}, {kProveedor, C}},
         marked({{kEmision, "Emisión[-1]"}, {kProveedor, "Proveedor[+2]"}}),
         "-FEC_EMI,+UPPER(PROVEEDOR),+CIA,-NRO_OC"},
        {"ctrl on an empty queue is a single column",
         true,
         {{kTotal, C}, {kTotal, C}},
         marked({{kTotal, "Total[-]"}}),
         "-TOTAL,+CIA,-NRO_OC"},
        {"time, exponent and numeric never upper-cased",
         true,
         {{kHora, C}, {kFactor, C}, {kTotal, C}},
         marked({{kHora, "Hora[+1]"}, {kFactor, "Factor[+2]"}, {kTotal, "Total[+3]"}}),
         "+HORA,+FACTOR,+TOTAL,+CIA,-NRO_OC"},
        {"no key: clicked column only",
         false,
         {{kEmision, P}, {kEmision, P}},
         marked({{kEmision, "Emisión[-]"}}),
         "-FEC_EMI"},
        {"no key: clicked columns only",
         false,
         {{kNumero, C}, {kTotal, C}},
         marked({{kNumero, "Número[+1]"}, {kTotal, "Total[+2]"}}),
         "+UPPER(NRO_OC),+TOTAL"},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        target_.calls.clear();
        // The same header object is started again for each case, paired with the shutdown() at the
        // end of the loop.
        start(c.withKey ? kKey : QList<SortKeyColumn>{});
        for (const auto& [column, kind] : c.clicks) click(column, kind);
        EXPECT_EQ(header_.headerTexts(), c.headers);
        EXPECT_EQ(header_.orderText(), c.order);
        // Each click applies the order, sorts the loaded rows the same way, then reselects.
        ASSERT_EQ(target_.calls.size(), 3 * qsizetype(c.clicks.size()));
        // Looks at the last three calls, those of the final click. The size check above guarantees
        // they exist, as each case has at least one click.
        EXPECT_EQ(target_.calls.mid(target_.calls.size() - 3),
                  QStringList({"apply:" + c.order, "sort:" + c.order, "select"}));
        EXPECT_FALSE(header_.pressedFrameShown());
        // Direction is shown in the header texts, so Qt's own sort arrow must stay off.
        EXPECT_FALSE(view_->horizontalHeader()->isSortIndicatorShown());
        header_.shutdown();
        // Plain labels go back before the next start(), which reads the "Hora" text from the table
        // and could otherwise pick up an old mark.
        model_.setHorizontalHeaderLabels(kPlain);
    }
}

TEST_F(SortHeaderTest, PressedFrameFollowsTheMouseAndOnlyAReleaseOverItsCellApplies) {
    start(kKey);
    // Gives the test a sorted column to begin with, so an ignored press can be seen to leave it
    // alone.
    click(kEmision);
    target_.calls.clear();
    edit_->setFocus();

    // Out of the cell and released elsewhere in the header: nothing changes.
    press(center(kTotal));
    EXPECT_TRUE(header_.pressedFrameShown());
    // The frame is found by object name as a child of the viewport and must cover exactly the
    // pressed cell.
    EXPECT_EQ(viewport()->findChild<QWidget*>("sortHeaderPressedFrame")->geometry(), cell(kTotal));
    moveTo(center(kEmision));
    EXPECT_FALSE(header_.pressedFrameShown());
    // The release is over a sortable header, but not the one pressed, so neither column may be
    // sorted.
    release(center(kEmision));
    EXPECT_TRUE(target_.calls.isEmpty());
    EXPECT_EQ(header_.headerTexts(), marked({{kEmision, "Emisión[+]"}}));
    EXPECT_EQ(header_.orderText(), "+FEC_EMI,+CIA,-NRO_OC");
    // A press moves focus to the list even if the release applies nothing. The window's own focus
    // widget is asked, which does not require the window to be active.
    EXPECT_EQ(window_.focusWidget(), view_);

    // Dragged below the header band and released there: nothing either, and the current column
    // is untouched, so the next click on it still reverses it.
    edit_->setFocus();
    press(center(kEmision));
    // Same x as the pressed header, 40 pixels below the band, so the height alone takes the mouse
    // out of the cell.
    moveTo(QPoint(center(kEmision).x(), viewport()->height() + 40));
    EXPECT_FALSE(header_.pressedFrameShown());
    release(QPoint(center(kEmision).x(), viewport()->height() + 40));
    EXPECT_TRUE(target_.calls.isEmpty());
    EXPECT_EQ(window_.focusWidget(), view_);
    click(kEmision);
    EXPECT_EQ(header_.headerTexts(), marked({{kEmision, "Emisión[-]"}}));

    // Out and back in before the release: applied.
    target_.calls.clear();
    press(center(kTotal));
    moveTo(center(kProveedor));
    // Two pixels inside the corner: any point of the cell counts, not just the spot that was
    // pressed.
    moveTo(cell(kTotal).topLeft() + QPoint(2, 2));
    EXPECT_TRUE(header_.pressedFrameShown());
    release(cell(kTotal).topLeft() + QPoint(2, 2));
    EXPECT_FALSE(header_.pressedFrameShown());
    EXPECT_EQ(header_.headerTexts(), marked({{kTotal, "Total[+]"}}));
    EXPECT_EQ(target_.calls.first(), "apply:+TOTAL,+CIA,-NRO_OC");
}

TEST_F(SortHeaderTest, QuickSecondClickArrivingAsDoubleClickStillReverses) {
    start(kKey);
    click(kEmision);
    // Qt sends a double-click event in place of the second press when clicks come quickly, so it
    // has to act as a press for the release to reverse the sort.
    send(QEvent::MouseButtonDblClick, center(kEmision), Qt::LeftButton, Qt::LeftButton);
    release(center(kEmision));
    EXPECT_EQ(header_.headerTexts(), marked({{kEmision, "Emisión[-]"}}));
    EXPECT_EQ(header_.orderText(), "-FEC_EMI,+CIA,-NRO_OC");
}

TEST_F(SortHeaderTest, ShiftClickRestoresTheKeyOrderAndPlainHeaders) {
    start(kKey);
    click(kProveedor, Click::Ctrl);
    click(kEmision, Click::Ctrl);
    target_.calls.clear();

    // "Total" was not part of the sort: a shift click clears the order whichever of these headers
    // it lands on.
    click(kTotal, Click::Shift);
    EXPECT_EQ(header_.headerTexts(), kPlain);
    EXPECT_EQ(header_.orderText(), "");
    // One call with an empty text, and no row sort or reselection after it, unlike an ordinary
    // click.
    EXPECT_EQ(target_.calls, QStringList({"apply:"}));

    // The queue is empty afterwards: a click starts a fresh single ascending sort.
    click(kEmision);
    EXPECT_EQ(header_.headerTexts(), marked({{kEmision, "Emisión[+]"}}));
    EXPECT_EQ(header_.orderText(), "+FEC_EMI,+CIA,-NRO_OC");
}

TEST_F(SortHeaderTest, AnOrderTheListRefusesLeavesTheMarksAndTheHeldRowsAsTheyWere) {
    start(kKey);
    click(kProveedor);
    const QStringList before = marked({{kProveedor, "Proveedor[+]"}});
    ASSERT_EQ(header_.headerTexts(), before);
    // Each case expects an order built on the single ascending "Proveedor" sort, so anything left
    // behind by a refused click would also change the text of the next case.
    const struct {
        int column;
        Click kind;
        QString refused;
    } cases[] = {
        {kTotal, Click::Plain, "+TOTAL,+CIA,-NRO_OC"},
        {kEmision, Click::Ctrl, "+UPPER(PROVEEDOR),+FEC_EMI,+CIA,-NRO_OC"},
        {kProveedor, Click::Plain, "-UPPER(PROVEEDOR),+CIA,-NRO_OC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused.toStdString());
        target_.accept = false;
        target_.calls.clear();
        click(c.column, c.kind);
        EXPECT_EQ(target_.calls, QStringList({"apply:" + c.refused})) << "no rows sorted";
        EXPECT_EQ(header_.headerTexts(), before);
        EXPECT_EQ(header_.orderText(), "+UPPER(PROVEEDOR),+CIA,-NRO_OC");
    }
    // The refused clicks left no trace: the next click on the sorted header reverses it.
    target_.accept = true;
    // The last refused click tried to reverse this same column. Had its direction been kept, this
    // click would give "[+]" instead of "[-]".
    click(kProveedor);
    EXPECT_EQ(header_.headerTexts(), marked({{kProveedor, "Proveedor[-]"}}));
}

TEST_F(SortHeaderTest, ResetForgetsTheChosenOrderWithoutApplyingAnything) {
    start(kKey);
    click(kEmision);
    click(kProveedor, Click::Ctrl);
    target_.calls.clear();

    header_.reset();
    EXPECT_EQ(header_.headerTexts(), kPlain);
    // The list is not told about a reset, so a caller that wants its rows reordered has to do that
    // itself.
    EXPECT_TRUE(target_.calls.isEmpty());

    click(kEmision);  // no current column any more: ascending, not reversed
    EXPECT_EQ(header_.headerTexts(), marked({{kEmision, "Emisión[+]"}}));
    // "Emisión" was unnumbered as the single column; adding a second gives it number 1 and keeps
    // its direction.
    click(kProveedor, Click::Ctrl);
    EXPECT_EQ(header_.headerTexts(),
              marked({{kEmision, "Emisión[+1]"}, {kProveedor, "Proveedor[+2]"}}));
}

TEST_F(SortHeaderTest, PressesThatAreNoSortClickBelongToTheHeader) {
    start(kKey);
    QHeaderView* h = view_->horizontalHeader();
    int sectionPresses = 0;
    // Counts the presses that get through to Qt's header, which shows which ones the sort header
    // kept for itself.
    QObject::connect(h, &QHeaderView::sectionPressed, [&](int) { ++sectionPresses; });

    click(kIcon);  // shows no field
    EXPECT_EQ(sectionPresses, 1);
    send(QEvent::MouseButtonPress, center(kTotal), Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, center(kTotal), Qt::RightButton, Qt::NoButton);
    click(kTotal);  // a sort click never reaches the header
    // Still 1 from the mark column: Qt emits this signal for the left button, so the right press
    // adds nothing, and the sort click was held back.
    EXPECT_EQ(sectionPresses, 1);
    // The single sort click on "Total" accounts for all three: apply, sort, select.
    EXPECT_EQ(target_.calls.size(), 3);

    // Dragging the boundary of a column resizes it and sorts nothing.
    const int width = h->sectionSize(kEmision);
    // The last pixel of the section lies in the strip where Qt starts a resize, so this press must
    // be left to the header.
    const QPoint edge(cell(kEmision).right(), center(kEmision).y());
    press(edge);
    send(QEvent::MouseMove, edge + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    release(edge + QPoint(30, 0));
    EXPECT_EQ(h->sectionSize(kEmision), width + 30);
    EXPECT_EQ(target_.calls.size(), 3);

    // A list that shows no headers takes no header clicks.
    h->hide();
    // Events sent directly reach a hidden widget too, so the click arrives and has to be ignored:
    // no new calls, and the mark stays on "Total".
    click(kEmision);
    EXPECT_EQ(target_.calls.size(), 3);
    EXPECT_EQ(header_.headerTexts(), marked({{kTotal, "Total[+]"}}));
}

}  // namespace
