// RUSKAFI's existence check: whether a warehouse of the working company holds an article.
#include "siblings/ruskafi/verexist.h"

#include <QVariant>
#include <vector>

#include "platform/core/file_manager.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::ruskafi {

norva::Long VEREXIST(const char* warehouse, const char* article, const char* year,
                     const char* month, const RuskafiPlaces* places) {
    // The period and the dimensions do not narrow an article's existence in a warehouse.
    std::vector<QVariant> saved;
    for (int i = 0; i < suite::ART.columnCount(); ++i) saved.push_back(suite::ART.value(i));
    suite::ART.clear();
    suite::ART.COMPANIA = suite::GLO.CIAUSR.str().trimmed();
    suite::ART.BODEGA = QString::fromUtf8(warehouse ? warehouse : "").trimmed();
    suite::ART.ARTICULO = QString::fromUtf8(article ? article : "").trimmed();
    const bool found = suite::ART.fetch(suite::ARTTable::ARTLLAVE) == norva::errc::NoError;
    for (int i = 0; i < suite::ART.columnCount(); ++i)
        suite::ART.setValue(i, saved[static_cast<size_t>(i)]);
    return found ? 1 : 0;
}

}  // namespace siblings::ruskafi
