// Display pictures of the runtime: formatting values for show and parsing what users type.
#pragma once

#include <QString>
#include <QStringView>

#include "platform/core/export.h"

namespace norva {

/// Formats a number with a picture: "@n12.2", "@n-12.2", "@n12.2b", "@n04", "@d6.", "@t4",
/// "@pPagina <<<#p". Dates take a day number, times a clock reading. The leading '@' may be
/// left out. Negative numbers always show their sign: a leading '-' unless the picture asks for
/// a trailing '-' or parentheses. A number too wide for the picture shows as '#' over the whole
/// width; day 0 and clock 0 show as an empty text.
NORVA_CORE_API QString format(double value, QStringView picture);
/// Formats a text with a picture: "@s20" cuts or pads to the width; number, date and time
/// pictures first read the text as a number.
NORVA_CORE_API QString format(const QString& text, QStringView picture);
/// Reads what a user typed under a picture back into the stored value, as text: a number for
/// "@n" pictures (grouping removed), a day number for "@d", a clock reading for "@t", the text
/// itself for "@s". Blank input reads as "0" (no date, no time). Returns an empty string when
/// the input does not fit the picture.
NORVA_CORE_API QString deformat(const QString& text, QStringView picture);

}  // namespace norva
