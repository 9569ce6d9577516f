// The internal consecutive of a new purchase order, composed one way for every place that makes
// one.
#pragma once

#include <QDate>
#include <QString>

#include "platform/core/values.h"

namespace norva::shell {

/// The two forms: '#'-separated (the header form and the window-less generation) or joined
/// without separators and ended by the run count (the requisition selection window).
enum class ConsecutiveStyle { Separated, Joined };

/// What a consecutive is made of; company, site and warehouse lose their trailing blanks.
struct ConsecutiveParts {
    QString company, site, warehouse;
    QDate day;
    Time clock = 0;
    int runCount = 0;  ///< Joined style only
};

/// The order consecutive, at most 40 characters. `taken` > 0 appends '#' and that count, for a
/// text that another order holds already. When the text would pass 40 characters the company,
/// site and warehouse are shortened (the longest first), never the date, clock, run count or
/// that suffix.
QString orderConsecutive(ConsecutiveStyle style, const ConsecutiveParts& parts, int taken = 0);

}  // namespace norva::shell
