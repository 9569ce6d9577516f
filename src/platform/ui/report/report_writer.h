// The report engine: prints bands one after the other into pages, each page opened with the page
// header and closed with the page footer, and gives the pages as a document.
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "platform/ui/export.h"
#include "platform/ui/report/report_document.h"
#include "platform/ui/report/report_layout.h"

namespace norva::report {

class NORVA_UI_API ReportWriter {
public:
    /// The layout must outlive the writer; its fields are read when their band prints.
    explicit ReportWriter(const ReportLayout& layout);

    /// Prints on landscape pages (the paper turned).
    void setLandscape(bool landscape);
    /// Every item of the report, texts included, drawn in this font.
    void setFont(const ReportFont& font);

    /// Prints a detail band of the layout by name; its fields are read now. A band that does not
    /// fit on the page closes it (footer) and goes on a new one (header first). The header's
    /// fields are read when a page opens; the footer shows what its fields held when the page's
    /// last band printed.
    /// `keepWith` is the height that must fit on the page below the band: a band that would be
    /// left alone at the foot of its page (a group's heading) goes on the next page with it.
    void print(const QString& band, int keepWith = 0);
    void print(const ReportBand& band, int keepWith = 0);
    /// The next band starts a new page (nothing happens on a page that holds no band yet).
    void pageBreak();
    /// While set, every page that opens prints this band first, under the page header (a
    /// group's heading repeated on the pages the group runs onto); null ends it. The band must
    /// outlive its use.
    void setContinuation(const ReportBand* band) { continuation_ = band; }

    /// The page being filled (1 for the first), 0 before anything printed.
    int pageNumber() const { return page_; }
    /// Closes the last page and hands over the pages; the writer is empty afterwards.
    ReportDocument finish();

private:
    void openPage();
    void closePage();
    void draw(const ReportBand& band, int top, const std::vector<QVariant>* values = nullptr);
    void keepFooterValues();
    int fontIndex(const ReportFont& font);
    int imageIndex(const QString& file);
    QRect area() const;

    const ReportLayout& layout_;
    ReportDocument doc_;
    std::optional<ReportFont> fontOverride_;
    std::map<QString, int> imageIndexes_;
    bool pageOpen_ = false;
    int page_ = 0;
    int y_ = 0;  ///< where the next detail band goes on the open page
    int bandsOnPage_ = 0;
    const ReportBand* continuation_ = nullptr;
    std::vector<QVariant> footerValues_;  ///< the footer's fields as the page's last band left them
};

}  // namespace norva::report
