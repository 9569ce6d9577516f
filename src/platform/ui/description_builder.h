// The builder of described windows: makes, lays out, names, groups and binds the controls of a
// description, one control kind at a time.
#pragma once

#include <QString>
#include <map>
#include <vector>

#include "platform/ui/window_description.h"

class QGridLayout;
class QHBoxLayout;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace norva {

class Browse;
class Form;
class WindowManager;

/// Builds a window from its description (the window calls it from WindowManager::build).
class DescriptionBuilder {
public:
    DescriptionBuilder(WindowManager& window, const WindowDescription& description);
    /// Makes and registers every control, in window order.
    void build();

private:
    /// Lays the controls out: rows in a grid, buttons in a row, lists and sheets across.
    class Layout {
    public:
        QGridLayout* grid();
        int nextRow() { return row_++; }
        /// The row the next button goes in, or the titled box of its frame.
        QHBoxLayout* buttons(QWidget* parent, const QString& frame = QString());
        /// The next button starts a row of its own.
        void breakButtons() { buttons_ = nullptr; }
        /// Across the area, or beside the widget placed across it last.
        void across(QWidget* w, int stretch = 0, bool beside = false);
        void enter(QVBoxLayout* area);
        QVBoxLayout* area() const { return area_; }

    private:
        QVBoxLayout* area_ = nullptr;
        QGridLayout* grid_ = nullptr;
        QHBoxLayout* buttons_ = nullptr;
        QHBoxLayout* framed_ = nullptr;
        QString frame_;
        /// Per area, the widget placed across it last and its stretch.
        std::map<QVBoxLayout*, std::pair<QWidget*, int>> lastAcross_;
        int row_ = 0;
    };

    void addSheet(const ControlDesc& c);
    void addTab(const ControlDesc& c);
    void endSheet();
    void addEntry(const ControlDesc& c);
    void addDisplay(const ControlDesc& c);
    void addCheck(const ControlDesc& c);
    void addDropList(const ControlDesc& c);
    void addTextBox(const ControlDesc& c);
    void addLabel(const ControlDesc& c);
    void addButton(const ControlDesc& c);
    void addList(const ControlDesc& c);
    void addQueueList(const ControlDesc& c);
    void addProgress(const ControlDesc& c);
    /// What needs every control made: lists following tabs, sort headers, the tab order and the
    /// look-ups opened by number.
    void finish();
    /// Takes a control into the tab order when it takes the focus.
    void place(QWidget* widget);
    Browse* browseNamed(const QString& name) const;

    WindowManager& w;
    const WindowDescription& d;
    Form* form = nullptr;
    QWidget* parent = nullptr;
    Layout layout;
    QTabWidget* sheet = nullptr;
    QVBoxLayout* sheetArea = nullptr;
    std::vector<QWidget*> focusOrder;
    std::vector<Browse*> lists;
    QString lastButtonList;  ///< the list of the list button placed last
};

}  // namespace norva
