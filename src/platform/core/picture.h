// Display pictures of the runtime: formatting values for show and parsing what users type.
#pragma once

#include <QString>
#include <QStringView>
#include <utility>

#include "platform/core/export.h"

namespace norva {

/// What a picture shows, by the letter after its optional '@': "@s20" text, "@n12.2" a number,
/// "@d6." a date, "@t4" a time, "@e12." a number with an exponent, "@p...p" a pattern. The
/// letter alone decides; whether the rest reads is the formatter's business. Unknown for an
/// empty picture or another letter.
enum class PictureKind { Unknown, Text, Number, Date, Time, Exponent, Pattern };
NORVA_CORE_API PictureKind pictureKind(QStringView picture);

/// Formats a number with a picture: "@n12.2", "@n-12.2", "@n12.2b", "@n04", "@d6.", "@t4",
/// "@pPagina <<<#p". Dates take a day number, times a clock reading. The leading '@' may be
/// left out. Negative numbers always show their sign: a leading '-' unless the picture asks for
/// a trailing '-' or parentheses. A number too wide for the picture shows as '#' over the whole
/// width; day 0 and clock 0 show as an empty text.
NORVA_CORE_API QString format(double value, QStringView picture);
/// Formats a text with a picture: "@s20" cuts or pads to the width; number, date and time
/// pictures first read the text as a number.
NORVA_CORE_API QString format(const QString& text, QStringView picture);

/// What `tryDeformat` read: the stored value, or why the input was refused.
struct Deformatted {
    QString value;          ///< the stored value as text; empty when refused
    QString error;          ///< the refusal, a sentence for the user; empty when read
    bool negative = false;  ///< refused for its sign: a negative number under a picture without one
    bool ok() const { return error.isEmpty(); }
};

/// Reads what a user typed under a picture back into the stored value, as text: a number for
/// "@n" pictures (grouping removed), a day number for "@d", a clock reading for "@t", the text
/// itself for "@s". Blank input reads as "0" (no date, no time). Input that does not read under
/// the picture, or whose value the picture cannot show (wider than its width, more decimals
/// than its places), is refused with the reason; nothing is rounded. A number picture takes a
/// negative number only when it has a sign ("@n-12.2", "@n6.1-", "@n(8.2)"), and group marks
/// only as its own mark every three digits left of the decimal mark ("1,5" is no number under
/// "@n12.2"; "1,234.50" is).
NORVA_CORE_API Deformatted tryDeformat(const QString& text, QStringView picture);
/// `tryDeformat` for callers that need only the value: an empty string when refused.
NORVA_CORE_API QString deformat(const QString& text, QStringView picture);

/// The form a user types under a date or time picture, in Spanish ("dd.mm.aaaa" for "@d6.",
/// "hh:mm" for "@t1"); empty for other pictures.
NORVA_CORE_API QString inputForm(QStringView picture);
/// The least and the greatest value a number picture admits, as it shows them ("0" and "99999"
/// for "@n5", "-9999.99" and "9999.99" for "@n-8.2"); empty texts for other pictures.
NORVA_CORE_API std::pair<QString, QString> inputRange(QStringView picture);

}  // namespace norva
