// Display pictures of the runtime: the parser of picture texts and the format/deformat pair.
#include "platform/core/picture.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "platform/core/values.h"

namespace norva {

namespace {

// What parse() made of a picture. PictureKind::Exponent has no counterpart, so such a picture ends
// as Unknown and its numbers are shown plain.
enum class Kind { Unknown, Text, Number, Date, Time, Pattern };

// Filled by parseNumber() and used in both directions. Default and Leading display alike but
// differ on reading: deformatNumber() refuses a negative number under Default.
struct NumberPicture {
    // Where a negative number shows its sign; `Default` puts a '-' in front like `Leading`.
    enum class Sign { Default, Leading, Trailing, Parens };
    Sign sign = Sign::Default;
    QChar fill = u' ';  // ' ', '0' or '*': what fills the positions left of the number
    QChar group;        // thousands separator; null for none
    QChar decimal = u'.';
    // The width counts the sign, group marks and decimal mark along with the digits.
    int width = 0;  // total width; 0 for "as wide as needed"
    int places = 0;
    bool blankZero = false;
};

struct DatePicture {
    enum class Order { DayMonthYear, MonthDayYear, YearMonthDay };
    Order order = Order::DayMonthYear;
    bool longYear = true;
    QChar separator = u'/';  // null for none
};

struct TimePicture {
    bool seconds = true;
    bool twelveHour = false;
    QChar separator = u':';  // null for none
};

// `kind` tells which of the other members hold meaning; the rest keep their defaults or whatever a
// failed parse left in them.
struct Picture {
    Kind kind = Kind::Unknown;
    int textWidth = 0;
    NumberPicture number;
    DatePicture date;
    TimePicture time;
    QString pattern;  // between the opening and the closing 'p'
    bool patternBlankZero = false;
};

/// Reads a run of digits at `i`; returns -1 when there is none.
int readDigits(QStringView text, qsizetype& i) {
    // The bound on `value` stops the run after at most six significant digits, so it cannot
    // overflow. From "1234567" it takes 123456 and leaves the 7, which then makes the callers'
    // end-of-text check fail.
    int value = -1;
    while (i < text.size() && text[i].isDigit() && value < 100000) {
        value = (value < 0 ? 0 : value * 10) + text[i].digitValue();
        ++i;
    }
    return value;
}

// Past the end this gives a null character, which equals no picture letter, so the parsers can
// look ahead without checking bounds.
QChar at(QStringView text, qsizetype i) { return i < text.size() ? text[i] : QChar(); }

// The date and time parsers step over the flag without using the result, since a value below 1 is
// shown as empty text anyway.
bool readBlankFlag(QStringView text, qsizetype& i) {
    if (at(text, i) == u'b' || at(text, i) == u'B') {
        ++i;
        return true;
    }
    return false;
}

// Separator letters of date and time pictures: '`' stands for a comma, '_' for a blank.
QChar separatorOf(QChar c) {
    // A null result means the character is no separator, and the callers then leave it unread.
    switch (c.unicode()) {
        case u'.':
        case u'-':
        case u'/':
        case u':':
            return c;
        case u'`':
            return u',';
        case u'_':
            return u' ';
        default:
            return QChar();
    }
}

// Reads, in order, the sign, fill, width, a run of marks, the places, a closing sign and the blank
// flag. "10.`2" gives width 10, group '.', decimal ',' and two places, so 1234.5 is shown as "
// 1.234,50".
bool parseNumber(QStringView rest, NumberPicture& n) {
    using Sign = NumberPicture::Sign;
    qsizetype i = 0;
    if (at(rest, i) == u'-') {
        n.sign = Sign::Leading;
        ++i;
    } else if (at(rest, i) == u'(') {
        n.sign = Sign::Parens;
        ++i;
    }
    bool explicitFill = false;
    const QChar f = at(rest, i);
    // A '0' is a fill only when a digit follows: "08.2" is width 8 filled with zeros, while a lone
    // "0" is a width. An '_' fills with blanks like the default, but still counts as explicit and
    // so turns grouping off.
    if ((f == u'0' && at(rest, i + 1).isDigit()) || f == u'_' || f == u'*') {
        n.fill = f == u'_' ? QChar(u' ') : f;
        explicitFill = true;
        ++i;
    }
    n.width = std::max(readDigits(rest, i), 0);
    QString run;
    while (QStringLiteral(".`-_").contains(at(rest, i))) run += rest[i++];
    // Whether digits follow the run decides what its last mark means. With them it is the decimal
    // mark; without them (-1) the run can hold a group mark, a trailing minus or both.
    const int places = readDigits(rest, i);
    // A '`' gives null, so a comma cannot be written as an explicit group mark; it comes from the
    // default grouping.
    auto groupOf = [](QChar c) {
        return c == u'_' ? QChar(u' ') : (c == u'.' || c == u'-') ? c : QChar();
    };
    bool explicitGroup = false;
    if (places >= 0) {
        n.places = places;
        // With two marks the first groups and the second is the decimal mark. The first is removed
        // so that the test below sees the decimal mark alone.
        if (run.size() == 2) {
            n.group = groupOf(run[0]);
            if (n.group.isNull()) return false;
            explicitGroup = true;
            run.remove(0, 1);
        }
        if (run == u".") {
            n.decimal = u'.';
        } else if (run == u"`") {
            n.decimal = u',';
        } else {
            return false;
        }
    } else if (!run.isEmpty()) {
        // A '-' ending the run is the trailing sign when no sign came first: "10.-" groups with
        // '.' and signs at the end. In "-10-" the sign is already taken, so the last '-' is the
        // group mark.
        if (run.endsWith(u'-') && n.sign == Sign::Default) {
            n.sign = Sign::Trailing;
            run.chop(1);
        }
        if (run.size() == 1) {
            n.group = groupOf(run[0]);
            if (n.group.isNull()) return false;
            explicitGroup = true;
        } else if (!run.isEmpty()) {
            return false;
        }
    }
    // Reached with a '-' when places were read, as in "10.2-", since otherwise the run has already
    // taken it. The closing parenthesis is optional.
    if (at(rest, i) == u'-' && n.sign == Sign::Default) {
        n.sign = Sign::Trailing;
        ++i;
    } else if (at(rest, i) == u')' && n.sign == Sign::Parens) {
        ++i;
    }
    n.blankZero = readBlankFlag(rest, i);
    // A fill character switches off the default grouping.
    if (!explicitGroup && !explicitFill) n.group = n.decimal == u',' ? u'.' : u',';
    // One mark for both uses cannot be told apart once there are decimals, so "10..2" is refused.
    // "10." has no places and is allowed.
    if (n.group == n.decimal && n.places > 0) return false;
    // Unread characters make the picture invalid; parse() then turns it into Unknown.
    return i == rest.size();
}

// The style number fixes the order and the year length. For 22 November 2033, style 6 shows
// 22/11/2033, style 1 shows 11/22/33, style 10 with '-' shows 2033-11-22 and style 12 shows
// 20331122.
bool parseDate(QStringView rest, DatePicture& d) {
    using Order = DatePicture::Order;
    qsizetype i = 0;
    if (at(rest, i) == u'0') ++i;  // leading-zero flag; days and months always show two digits
    const int style = readDigits(rest, i);
    switch (style) {
        case 1:
        case 2:
            d.order = Order::MonthDayYear;
            break;
        case 5:
        case 6:
            d.order = Order::DayMonthYear;
            break;
        case 9:
        case 10:
        case 11:
        case 12:
            d.order = Order::YearMonthDay;
            break;
        default:
            return false;
    }
    d.longYear = style == 2 || style == 6 || style == 10 || style == 12;
    if (!separatorOf(at(rest, i)).isNull()) d.separator = separatorOf(rest[i++]);
    // Comes after the separator is read, so one written with style 11 or 12 is accepted but not
    // shown.
    if (style == 11 || style == 12) d.separator = QChar();
    // Direction and range of two-digit years ('<' or '>' and a number) do not change display.
    if (at(rest, i) == u'<' || at(rest, i) == u'>') {
        ++i;
        readDigits(rest, i);
    }
    readBlankFlag(rest, i);
    return i == rest.size();
}

// Styles 1 to 3 show hours and minutes and 4 to 6 add seconds; 2 and 5 drop the separator, 3 and 6
// use the twelve-hour clock. 13:44:55 is 1344 under style 2, 01:44PM under 3 and 134455 under 5.
bool parseTime(QStringView rest, TimePicture& t) {
    qsizetype i = 0;
    if (at(rest, i) == u'0') ++i;
    const int style = readDigits(rest, i);
    if (style < 1 || style > 6) return false;
    t.seconds = style >= 4;
    t.twelveHour = style == 3 || style == 6;
    if (!separatorOf(at(rest, i)).isNull()) t.separator = separatorOf(rest[i++]);
    if (style == 2 || style == 5) t.separator = QChar();
    readBlankFlag(rest, i);
    return i == rest.size();
}

// Maps the picture's letter to a parser for the text after it. Empty, unsupported and malformed
// pictures all come back as Unknown, which callers treat as no formatting.
Picture parse(QStringView text) {
    Picture p;
    QStringView body = text.trimmed();
    if (body.startsWith(u'@')) body = body.mid(1);
    if (body.isEmpty()) return p;
    const PictureKind kind = pictureKind(text);
    const QStringView rest = body.mid(1);
    bool ok = false;
    if (kind == PictureKind::Text) {
        qsizetype i = 0;
        p.textWidth = std::max(readDigits(rest, i), 0);
        ok = i == rest.size();
        p.kind = Kind::Text;
    } else if (kind == PictureKind::Number) {
        ok = parseNumber(rest, p.number);
        p.kind = Kind::Number;
    } else if (kind == PictureKind::Date) {
        ok = parseDate(rest, p.date);
        p.kind = Kind::Date;
    } else if (kind == PictureKind::Time) {
        ok = parseTime(rest, p.time);
        p.kind = Kind::Time;
    } else if (kind == PictureKind::Pattern) {
        QStringView pattern = rest;
        // The flag is a 'b' after the closing 'p': for "p###-##pb" the rest is "###-##pb", which
        // loses the 'b' here and the 'p' below. A missing closing 'p' is accepted.
        if (pattern.size() >= 2 && pattern.back().toLower() == u'b' &&
            pattern[pattern.size() - 2].toLower() == u'p') {
            p.patternBlankZero = true;
            pattern.chop(1);
        }
        if (!pattern.isEmpty() && pattern.back().toLower() == u'p') pattern.chop(1);
        p.pattern = pattern.toString();
        ok = true;
        p.kind = Kind::Pattern;
    }
    // The parsers fill their struct as they go, so after a failure the kind must say that its
    // fields are not to be used.
    if (!ok) p.kind = Kind::Unknown;
    return p;
}

/// A number as plain text: no grouping, no exponent, no trailing zeros.
QString plainNumber(double value) {
    // The test for zero also catches negative zero, which would otherwise be shown with a minus.
    if (value == 0 || !std::isfinite(value)) return QStringLiteral("0");
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

/// Reads the number a text starts with, as the runtime converts text to numbers: 0 when none.
double readNumber(const QString& text) {
    // The match is anchored at the start and knows neither exponents nor group marks: "12 kg"
    // reads as 12, "1,234" as 1 and "1e5" as 1.
    static const QRegularExpression leading(QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)))"));
    const QRegularExpressionMatch m = leading.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

/// Plain text of a number whose digits were checked: leading and trailing zeros dropped.
QString canonicalNumber(const QString& digits, bool negative) {
    // "007.50" becomes "7.5", and a negative "0.00" becomes "0" with no sign. Comparisons of the
    // result with "0" depend on this single form of zero.
    const qsizetype dot = digits.indexOf(u'.');
    QString whole = dot < 0 ? digits : digits.left(dot);
    QString fraction = dot < 0 ? QString() : digits.mid(dot + 1);
    while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    while (fraction.endsWith(u'0')) fraction.chop(1);
    QString out = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    if (negative && out != u"0") out.prepend(u'-');
    return out;
}

// A width of 0 means no limit, yet a value that cannot be shown still needs at least one mark.
QString overflow(int width) { return QString(std::max(width, 1), u'#'); }

/// Digits of |value| rounded to `places` decimals, half away from zero. The nudge by a few
/// units in the last place makes 2.675 round as written, not as its binary neighbour below.
QString roundedDigits(double value, int places) {
    // The result has no decimal mark: 2.675 with two places gives "268", and the caller places the
    // mark.
    const double scaled = std::abs(value) * std::pow(10.0, places);
    return QString::number(std::round(scaled * (1.0 + 4 * DBL_EPSILON)), 'f', 0);
}

QString formatNumber(double value, const NumberPicture& n) {
    using Sign = NumberPicture::Sign;
    if (!std::isfinite(value)) return overflow(n.width);
    QString digits = roundedDigits(value, n.places);
    // Keeps at least one digit left of the decimal mark: 0.05 with two places arrives as "5" and
    // becomes "005", later shown as 0.05.
    if (digits.size() <= n.places) digits = digits.rightJustified(n.places + 1, u'0');
    // Zero is judged after rounding, so -0.001 with two places counts as zero: it can be blanked
    // and takes no minus.
    const bool zero = digits.count(u'0') == digits.size();
    if (zero && n.blankZero) return QString(n.width, u' ');
    const bool negative = value < 0 && !zero;

    QString whole = digits.left(digits.size() - n.places);
    if (!n.group.isNull()) {
        // Works from right to left so that a mark already inserted does not shift the positions
        // still to come: "1234567" becomes "1234,567" and then "1,234,567".
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, n.group);
    }
    QString body = whole;
    if (n.places > 0) body += n.decimal + digits.right(n.places);

    QString prefix;
    QString suffix;
    switch (n.sign) {
        case Sign::Default:
        case Sign::Leading:
            prefix = negative ? QStringLiteral("-") : QString();
            break;
        case Sign::Trailing:
            // A number that is not negative gets a blank where the minus would stand, so the
            // digits line up in a column. Parentheses do the same on both sides.
            suffix = negative ? QStringLiteral("-") : QStringLiteral(" ");
            break;
        case Sign::Parens:
            prefix = negative ? QStringLiteral("(") : QStringLiteral(" ");
            suffix = negative ? QStringLiteral(")") : QStringLiteral(" ");
            break;
    }
    // Fill characters other than a blank go between the sign and the digits: -12.5 under "-08.2"
    // pads "12.50" to seven places and gives "-0012.50". Blanks are added at the end instead, left
    // of the sign.
    if (n.fill != u' ') body = body.rightJustified(n.width - prefix.size() - suffix.size(), n.fill);
    const QString out = prefix + body + suffix;
    // The sign, or the blank kept for it, counts toward the width.
    if (n.width > 0 && out.size() > n.width) return overflow(n.width);
    return out.rightJustified(n.width, u' ');
}

/// Reads a number typed under a number picture; an empty text when it does not read. A negative
/// number under a picture without a sign reads as nothing and sets `negativeRefused`. Group marks
/// are taken only as the picture's own mark, standing every three digits left of the decimal mark.
QString deformatNumber(const QString& text, const NumberPicture& n, bool* negativeRefused) {
    using Sign = NumberPicture::Sign;
    QString s = text.trimmed();
    // Blank input reads as zero, the counterpart of the blank flag. An empty result from here on
    // means that the text was refused.
    if (s.isEmpty()) return QStringLiteral("0");
    bool negative = false;
    // Parentheses, a leading sign and a trailing minus are all understood whatever sign style the
    // picture has. The check near the end then decides whether a negative is allowed.
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        negative = true;
        s = s.mid(1, s.size() - 2).trimmed();
    } else if (s.startsWith(u'-') || s.startsWith(u'+')) {
        negative = s.startsWith(u'-');
        s = s.mid(1).trimmed();
    } else if (s.endsWith(u'-')) {
        negative = true;
        s.chop(1);
        s = s.trimmed();
    }
    while (s.startsWith(u'*')) s.remove(0, 1);
    QString whole = s;
    QString fraction;
    bool point = false;
    // With no places the decimal mark may be the group mark (@n10.): it then groups.
    const bool decimals = !(n.places == 0 && n.group == n.decimal);
    if (decimals) {
        const qsizetype at = s.indexOf(n.decimal);
        // Under group '.' and decimal ',', "1.234,5" splits into "1.234" and "5". The fraction
        // must be digits alone, so a group mark after the decimal mark is refused.
        if (at >= 0) {
            point = true;
            whole = s.left(at);
            fraction = s.mid(at + 1);
        }
    }
    static const QRegularExpression digits(QStringLiteral(R"(^\d*$)"));
    if (!digits.match(fraction).hasMatch()) return QString();
    // Grouping is optional, but marks that are present must be placed right: with ',' as the mark,
    // "1,234" and "1234" read while "12,34" is refused rather than taken as 1234.
    if (!n.group.isNull() && whole.contains(n.group)) {
        static const QRegularExpression grouped(QStringLiteral(R"(^\d{1,3}(?:G\d{3})+$)"));
        QString pattern = grouped.pattern();
        // 'G' stands for the group mark in the shared pattern. The mark is escaped because a bare
        // '.' would match any character.
        pattern.replace(u'G', QRegularExpression::escape(QString(n.group)));
        if (!QRegularExpression(pattern).match(whole).hasMatch()) return QString();
        whole.remove(n.group);
    }
    // Refuses text with no digit left, such as a lone sign or decimal mark.
    if (!digits.match(whole).hasMatch() || (whole.isEmpty() && fraction.isEmpty()))
        return QString();
    const QString value =
        canonicalNumber(fraction.isEmpty() && !point
                            ? whole
                            : (whole.isEmpty() ? QStringLiteral("0") : whole) + u'.' + fraction,
                        negative);
    // A negative zero has already become "0" and passes. The flag lets tryDeformat() tell a
    // refused sign from text that is no number.
    if (negative && n.sign == Sign::Default && value != u"0") {
        if (negativeRefused) *negativeRefused = true;
        return QString();
    }
    return value;
}

QString twoDigits(int value) { return QString::number(value).rightJustified(2, u'0'); }

QString formatDate(double value, const DatePicture& d) {
    using Order = DatePicture::Order;
    // Written as a negated range so that NaN fails too. The upper bound keeps the conversion to an
    // integer type within range.
    if (!(value >= 1 && value <= INT_MAX)) return QString();
    const QDate date = dayToDate(static_cast<Date>(value));
    if (!date.isValid()) return QString();
    const QString year = d.longYear ? QString::number(date.year()).rightJustified(4, u'0')
                                    : twoDigits(date.year() % 100);
    const QString month = twoDigits(date.month());
    const QString day = twoDigits(date.day());
    QStringList parts;
    switch (d.order) {
        case Order::DayMonthYear:
            parts = {day, month, year};
            break;
        case Order::MonthDayYear:
            parts = {month, day, year};
            break;
        case Order::YearMonthDay:
            parts = {year, month, day};
            break;
    }
    return d.separator.isNull() ? parts.join(QString()) : parts.join(d.separator);
}

/// A typed year: two digits or fewer fall in 2000-2049 or 1950-1999; four digits as typed.
int fullYear(const QString& digits) {
    // 49 becomes 2049 and 50 becomes 1950. Three digits, or more than four, give -1.
    const int year = digits.toInt();
    if (digits.size() <= 2) return year < 50 ? 2000 + year : 1900 + year;
    return digits.size() == 4 ? year : -1;
}

QString deformatDate(const QString& text, const DatePicture& d) {
    using Order = DatePicture::Order;
    const QString s = text.trimmed();
    if (s.isEmpty()) return QStringLiteral("0");
    // Any of these separators is taken whatever the picture shows, so "22-11/2033" reads under a
    // '/' picture. The picture decides the order of the parts.
    static const QRegularExpression separators(QStringLiteral(R"([./\-\s,]+)"));
    QStringList parts = s.split(separators, Qt::SkipEmptyParts);
    static const QRegularExpression digitsOnly(QStringLiteral(R"(^\d+$)"));
    for (const QString& part : parts) {
        if (!digitsOnly.match(part).hasMatch()) return QString();
    }
    if (parts.size() == 1) {
        // Typed without separators: six digits, or eight with a four-digit year.
        const QString all = parts.first();
        QList<int> sizes;
        if (all.size() == 6) {
            sizes = {2, 2, 2};
        } else if (all.size() == 8) {
            // With the year first, 20331122 splits as 2033, 11, 22; in the other orders 22112033
            // splits as 22, 11, 2033.
            sizes = d.order == Order::YearMonthDay ? QList<int>{4, 2, 2} : QList<int>{2, 2, 4};
        } else {
            return QString();
        }
        parts.clear();
        qsizetype from = 0;
        for (int size : sizes) {
            parts << all.mid(from, size);
            from += size;
        }
    }
    if (parts.size() != 3) return QString();
    int day = 0;
    int month = 0;
    int year = 0;
    switch (d.order) {
        case Order::DayMonthYear:
            day = parts[0].toInt();
            month = parts[1].toInt();
            year = fullYear(parts[2]);
            break;
        case Order::MonthDayYear:
            month = parts[0].toInt();
            day = parts[1].toInt();
            year = fullYear(parts[2]);
            break;
        case Order::YearMonthDay:
            year = fullYear(parts[0]);
            month = parts[1].toInt();
            day = parts[2].toInt();
            break;
    }
    const Date number = dateToDay(QDate(year, month, day));
    // Day numbers start at 1, the same floor formatDate() uses, so anything lower is refused.
    return number > 0 ? QString::number(number) : QString();
}

QString formatTime(double value, const TimePicture& t) {
    // Values below 1 are shown as empty text, and NaN fails this negated test as well.
    if (!(value >= 1 && value <= INT_MAX)) return QString();
    const QTime time = clockToTime(static_cast<Time>(value));
    if (!time.isValid()) return QString();
    int hour = time.hour();
    QString suffix;
    if (t.twelveHour) {
        suffix = hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        // Hours 0 and 12 are both shown as 12: 00:30 is 12:30AM, 12:30 is 12:30PM and 13:30 is
        // 01:30PM.
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }
    QStringList parts = {twoDigits(hour), twoDigits(time.minute())};
    if (t.seconds) parts << twoDigits(time.second());
    return (t.separator.isNull() ? parts.join(QString()) : parts.join(t.separator)) + suffix;
}

QString deformatTime(const QString& text, const TimePicture& t) {
    QString s = text.trimmed().toUpper();
    if (s.isEmpty()) return QStringLiteral("0");
    int halfDay = -1;  // 0 for AM, 1 for PM
    // The suffix is understood under any time picture, including those that show twenty-four
    // hours.
    if (s.endsWith(u"AM") || s.endsWith(u"PM")) {
        halfDay = s.endsWith(u"PM") ? 1 : 0;
        s.chop(2);
    }
    static const QRegularExpression separators(QStringLiteral(R"([:.\-\s,]+)"));
    QStringList parts = s.split(separators, Qt::SkipEmptyParts);
    static const QRegularExpression digitsOnly(QStringLiteral(R"(^\d+$)"));
    for (const QString& part : parts) {
        if (!digitsOnly.match(part).hasMatch()) return QString();
    }
    if (parts.size() == 1 && parts.first().size() > 2) {
        // Typed without separators: hmm or hhmmss, the hour taking what is left.
        const QString all = parts.first();
        if (all.size() > 6) return QString();
        // An odd count means a one-digit hour: "930" splits into 9 and 30, "93015" into 9, 30 and
        // 15, and "0930" into 09 and 30. One or two digits alone are taken as an hour.
        const qsizetype hourSize = all.size() % 2 == 0 ? 2 : 1;
        parts = {all.left(hourSize)};
        for (qsizetype from = hourSize; from < all.size(); from += 2) parts << all.mid(from, 2);
    }
    if (parts.isEmpty() || parts.size() > 3) return QString();
    int hour = parts[0].toInt();
    const int minute = parts.size() > 1 ? parts[1].toInt() : 0;
    const int second = parts.size() > 2 ? parts[2].toInt() : 0;
    // With a suffix the hour must be 1 to 12. 12AM gives 12 % 12 + 0 = 0, 12PM gives 0 + 12 = 12
    // and 1PM gives 13.
    if (halfDay >= 0) {
        if (hour < 1 || hour > 12) return QString();
        hour = hour % 12 + 12 * halfDay;
    }
    const QTime time(hour, minute, second);
    return time.isValid() ? QString::number(timeToClock(time)) : QString();
}

// '#' shows its digit even when it is a leading zero, while '<' blanks leading zeros. Any other
// pattern character is a literal.
bool isDigitPosition(QChar c) { return c == u'#' || c == u'<'; }

// A pattern has no place for a sign: it shows the magnitude, rounded to a whole number.
QString formatPattern(double value, const QString& pattern, bool blankZero) {
    if (!std::isfinite(value)) return overflow(pattern.size());
    const QString digits = roundedDigits(value, 0);
    const auto positions = std::count_if(pattern.begin(), pattern.end(), isDigitPosition);
    if (digits.size() > positions) return overflow(pattern.size());
    if (blankZero && digits == u"0") return QString(pattern.size(), u' ');
    // One digit for each position, so `k` stays in step with the pattern and cannot run past the
    // end.
    const QString padded = digits.rightJustified(positions, u'0');
    QString out;
    qsizetype k = 0;
    bool leading = true;  // no digit shown yet: '<' positions and literals among them blank
    for (const QChar c : pattern) {
        // Under "<<#-##", 123 is padded to "00123": both '<' turn blank, '#' shows 1 and ends the
        // leading part, then '-' and 23 follow, giving "  1-23".
        if (c == u'#' || (c == u'<' && (!leading || padded[k] != u'0'))) {
            out += padded[k++];
            leading = false;
        } else if (c == u'<') {
            out += u' ';
            ++k;
        } else {
            // A literal before the first position or after the last is kept. One among blanked
            // positions is blanked too, so 5 under "<<,<<#" shows no stray comma.
            out += (leading && k > 0 && k < positions) ? QChar(u' ') : c;
        }
    }
    return out;
}

QString deformatPattern(const QString& text, const QString& pattern) {
    if (text.trimmed().isEmpty()) return QStringLiteral("0");
    QString s = clip(text);
    if (s.size() <= pattern.size()) {
        // Text shorter than the pattern is filled with blanks so that the two can be compared
        // character by character.
        s = s.leftJustified(pattern.size(), u' ');
        QString digits;
        bool fits = true;
        for (qsizetype i = 0; i < pattern.size() && fits; ++i) {
            const QChar p = pattern[i];
            const QChar c = s[i];
            // Undoes formatPattern(): "  1-23" under "<<#-##" gives 00123 and then "123". A blank
            // counts as zero under '<' but is refused under '#', and it may stand for a literal
            // that was blanked.
            if (isDigitPosition(p)) {
                if (c.isDigit()) {
                    digits += c;
                } else if (c == u' ' && p == u'<') {
                    digits += u'0';
                } else {
                    fits = false;
                }
            } else if (c != p && c != u' ') {
                fits = false;
            }
        }
        if (fits && !digits.isEmpty()) return canonicalNumber(digits, false);
    }
    // Bare digits are taken as the number itself.
    static const QRegularExpression digitsOnly(QStringLiteral(R"(^\d+$)"));
    // "123" typed under "<<#-##" fails the comparison because the last two '#' have no digit, so
    // it is read here as the plain number 123.
    const QString bare = text.trimmed();
    return digitsOnly.match(bare).hasMatch() ? canonicalNumber(bare, false) : QString();
}

/// The refusal of input that does not read under a picture of the kind.
QString unreadable(Kind kind, const QString& input, const QString& picture) {
    switch (kind) {
        case Kind::Number:
            return QStringLiteral("\"%1\" no es un número (formato %2)").arg(input, picture);
        case Kind::Date:
            return QStringLiteral("\"%1\" no es una fecha (formato %2)").arg(input, picture);
        case Kind::Time:
            return QStringLiteral("\"%1\" no es una hora (formato %2)").arg(input, picture);
        default:
            return QStringLiteral("\"%1\" no corresponde al formato %2").arg(input, picture);
    }
}

/// Why a value read under a picture cannot be shown by it, or an empty text when it can.
QString misfit(const QString& value, const Picture& p, const QString& input,
               const QString& picture) {
    const QString doesNotFit =
        QStringLiteral("\"%1\" no cabe en el formato %2").arg(input, picture);
    switch (p.kind) {
        case Kind::Number: {
            const qsizetype dot = value.indexOf(u'.');
            // The value is in canonical form, with '.' as its mark and no trailing zeros, so
            // "1.50" typed under a one-place picture counts one decimal and passes. Further
            // decimals are refused instead of rounded.
            const qsizetype places = dot < 0 ? 0 : value.size() - dot - 1;
            if (places > p.number.places) {
                if (p.number.places == 0)
                    return QStringLiteral("\"%1\" no admite decimales (formato %2)")
                        .arg(input, picture);
                return QStringLiteral("\"%1\" tiene más de %2 (formato %3)")
                    .arg(input,
                         p.number.places == 1 ? QStringLiteral("1 decimal")
                                              : QStringLiteral("%1 decimales").arg(p.number.places),
                         picture);
            }
            // The overflow mark is the only '#' a number picture shows.
            if (p.number.width > 0 && formatNumber(value.toDouble(), p.number).contains(u'#'))
                return doesNotFit;
            return {};
        }
        case Kind::Pattern: {
            // deformatPattern() gives digits without a sign, so the length of the value is its
            // digit count.
            const auto positions =
                std::count_if(p.pattern.begin(), p.pattern.end(), isDigitPosition);
            return value.size() > positions ? doesNotFit : QString();
        }
        case Kind::Text:
            if (p.textWidth > 0 && characterCount(clip(value)) > p.textWidth)
                return QStringLiteral("\"%1\" tiene más de %2 caracteres (formato %3)")
                    .arg(input, QString::number(p.textWidth), picture);
            return {};
        // Dates, times and unknown pictures set no width that the value could exceed.
        default:
            return {};
    }
}

}  // namespace

// Looks at the first letter alone, in either case, after an optional '@'. A picture can therefore
// be Number here and still fail in parse().
PictureKind pictureKind(QStringView picture) {
    // The letters in the order of the kinds they name.
    static constexpr PictureKind kinds[] = {PictureKind::Text,     PictureKind::Number,
                                            PictureKind::Date,     PictureKind::Time,
                                            PictureKind::Exponent, PictureKind::Pattern};
    QStringView body = picture.trimmed();
    if (body.startsWith(u'@')) body = body.mid(1);
    // The index found is also the index into `kinds`, so the letters and the table must change
    // together.
    const qsizetype letter =
        body.isEmpty() ? -1 : QStringView(u"sndtep").indexOf(body[0].toLower());
    return letter < 0 ? PictureKind::Unknown : kinds[letter];
}

QString format(double value, QStringView picture) {
    const Picture p = parse(picture);
    switch (p.kind) {
        case Kind::Text:
            // The text overload handles Text pictures itself and does not come back here, so the
            // two overloads cannot call each other without end.
            return format(plainNumber(value), picture);
        case Kind::Number:
            return formatNumber(value, p.number);
        case Kind::Date:
            return formatDate(value, p.date);
        case Kind::Time:
            return formatTime(value, p.time);
        case Kind::Pattern:
            return formatPattern(value, p.pattern, p.patternBlankZero);
        case Kind::Unknown:
            break;
    }
    return plainNumber(value);
}

QString format(const QString& text, QStringView picture) {
    const Picture p = parse(picture);
    switch (p.kind) {
        case Kind::Text:
            return p.textWidth > 0 ? padString(text, p.textWidth) : text;
        case Kind::Unknown:
            return text;
        default:
            // The remaining kinds show numbers, so the text is first reduced to the number it
            // starts with; "abc" is formatted as 0.
            return format(readNumber(text), picture);
    }
}

// Reads the text by kind, then checks with misfit() that the picture can show the value. The
// result carries either the value or a refusal message.
Deformatted tryDeformat(const QString& text, QStringView picture) {
    const Picture p = parse(picture);
    QString value;
    bool negative = false;
    switch (p.kind) {
        case Kind::Number:
            value = deformatNumber(text, p.number, &negative);
            break;
        case Kind::Date:
            value = deformatDate(text, p.date);
            break;
        case Kind::Time:
            value = deformatTime(text, p.time);
            break;
        case Kind::Pattern:
            value = deformatPattern(text, p.pattern);
            break;
        case Kind::Text:
        case Kind::Unknown:
            value = text;
            break;
    }
    QString shown = picture.trimmed().toString();
    if (!shown.startsWith(u'@')) shown.prepend(u'@');
    // Tested first because a refused negative also leaves `value` empty, and would otherwise be
    // reported as not being a number.
    if (negative)
        return {QString(),
                QStringLiteral("\"%1\" no admite números negativos (formato %2)")
                    .arg(text.trimmed(), shown),
                true};
    // The number, date, time and pattern readers return "0" for blank input, so an empty value
    // from them means refusal. For text, and under an unknown picture, an empty value is valid.
    const bool read = !value.isEmpty() || p.kind == Kind::Text || p.kind == Kind::Unknown;
    const QString refusal =
        read ? misfit(value, p, text.trimmed(), shown) : unreadable(p.kind, text.trimmed(), shown);
    if (!refusal.isEmpty()) return {QString(), refusal};
    return {value, QString()};
}

// The refusal message is dropped, so under a text picture an empty result may be either refused or
// genuinely empty input.
QString deformat(const QString& text, QStringView picture) {
    return tryDeformat(text, picture).value;
}

}  // namespace norva

namespace norva {

QString inputForm(QStringView picture) {
    QString pic = picture.toString().trimmed().toLower();
    if (pic.startsWith('@')) pic.remove(0, 1);
    if (pic.startsWith('d')) {
        // A date whose day, month and year tell apart, shown through the picture.
        QString shown = format(double(dateToDay(QDate(2033, 11, 22))), picture).trimmed();
        // The full year goes first; replacing "33" before it would leave "20aa". Under "d6" the
        // text 22/11/2033 turns into dd/mm/aaaa.
        shown.replace(QLatin1String("2033"), QLatin1String("aaaa"));
        shown.replace(QLatin1String("33"), QLatin1String("aa"));
        shown.replace(QLatin1String("22"), QLatin1String("dd"));
        shown.replace(QLatin1String("11"), QLatin1String("mm"));
        // If no day was found in the shown text, no form is given.
        return shown.contains(QLatin1String("dd")) ? shown : QString();
    }
    if (pic.startsWith('t')) {
        // 13:44:55 is 49495 seconds, passed as 49495 * 100 + 1 = 4949501. The three pairs differ
        // so that each can be replaced by its own letters.
        QString shown = format(double((13 * 3600 + 44 * 60 + 55) * 100 + 1), picture).trimmed();
        shown.replace(QLatin1String("13"), QLatin1String("hh"));
        shown.replace(QLatin1String("44"), QLatin1String("mm"));
        shown.replace(QLatin1String("55"), QLatin1String("ss"));
        // A twelve-hour picture shows 01 instead of 13, so no "hh" appears and the form is empty.
        return shown.contains(QLatin1String("hh")) ? shown : QString();
    }
    return {};
}

std::pair<QString, QString> inputRange(QStringView picture) {
    QString pic = picture.toString().trimmed().toLower();
    if (pic.startsWith('@')) pic.remove(0, 1);
    if (!pic.startsWith('n')) return {};
    int places = 0;
    const qsizetype dot = pic.indexOf(QRegularExpression(QStringLiteral("[0-9][.`,v][0-9]")));
    if (dot >= 0) {
        qsizetype i = dot + 2;
        while (i < pic.size() && pic[i].isDigit()) places = places * 10 + pic[i++].digitValue();
    }
    // The widest all-nines number of this sign the picture still shows whole and reads back.
    const auto widest = [&](double sign) {
        // Tries 9.99, 99.99, 999.99 and so on, keeping the last that works. Under "n10.2",
        // 999,999.99 fills the ten positions and the next candidate overflows to '#', which ends
        // the loop. The limit of 15 ends it for pictures without a width.
        QString shown;
        for (int digits = 1; digits <= 15; ++digits) {
            const double candidate = sign * (std::pow(10.0, digits) - std::pow(10.0, -places));
            const QString text = format(candidate, picture).trimmed();
            // Reading the text back also stops on numbers the picture shows but does not accept,
            // such as negatives under a picture without a sign.
            if (text.isEmpty() || text.contains('#') || !tryDeformat(text, picture).ok()) break;
            shown = text;
        }
        return shown;
    };
    const QString greatest = widest(1);
    // Not even a single 9 fits, so there is no range to give.
    if (greatest.isEmpty()) return {};
    // For "n-10.2" the minus takes one position, so the least is -99,999.99 while the greatest is
    // 999,999.99. A '-' may also be just the group mark; the first negative candidate is then
    // refused, widest(-1) returns empty and the range starts at "0".
    const bool signed_ = pic.contains('-') || pic.contains('(');
    const QString least = signed_ ? widest(-1) : QString();
    return {least.isEmpty() ? QStringLiteral("0") : least, greatest};
}

}  // namespace norva
