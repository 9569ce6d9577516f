// The print preview: the report's pages one at a time, zoom, the list of pages to print (all
// ticked at first), "Imprimir" to accept the ticked pages and "Salir" to print nothing. A report
// may add buttons of its own.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/ui/export.h"
#include "platform/ui/report/report_document.h"
#include "platform/ui/window_manager.h"

class QComboBox;
class QLabel;
class QListWidget;
class QHBoxLayout;

namespace norva::report {

class PageView;

class NORVA_UI_API ReportPreview : public WindowManager {
    Q_OBJECT
public:
    explicit ReportPreview(const ReportDocument& doc, const QString& title = QString());
    ~ReportPreview() override;

    /// Adds a button beside "Imprimir" that calls `action` (the window stays open).
    void addButton(const QString& name, const QString& text, std::function<void()> action);
    const ReportDocument& document() const { return doc_; }
    /// The page shown (0-based) and the pages ticked.
    int currentPage() const { return page_; }
    void showPage(int page);
    std::vector<int> tickedPages() const;
    void setTicked(int page, bool ticked);
    /// After the window closed: the pages the user accepted for printing (empty when none).
    const std::vector<int>& accepted() const { return accepted_; }

protected:
    EventResult TakeAccepted(const QString& control) override;

private:
    void updateTexts();

    const ReportDocument& doc_;
    PageView* view_ = nullptr;
    QListWidget* pages_ = nullptr;
    QLabel* where_ = nullptr;
    QComboBox* zoom_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    std::vector<std::pair<QString, std::function<void()>>> actions_;
    std::vector<int> accepted_;
    int page_ = 0;
};

}  // namespace norva::report
