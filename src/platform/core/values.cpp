// The runtime's value types: text cuts and padding, day numbers and clock readings.
#include "platform/core/values.h"

namespace norva {

namespace {

// Day 0 of the day numbers; day 0 itself stands for "no date".
const QDate kDayZero(1800, 12, 28);
constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

/// Index just past the first `count` characters of `text` (its size when it has fewer).
qsizetype endOfCharacters(QStringView text, qsizetype count) {
    if (text.size() <= count) return text.size();  // no more units than characters
    qsizetype i = 0;
    for (; i < text.size() && count > 0; --count) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return i;
}

}  // namespace

qsizetype characterCount(QStringView text) {
    qsizetype pairs = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            ++pairs;
            ++i;
        }
    }
    return text.size() - pairs;
}

QString leftCharacters(const QString& text, qsizetype count) {
    return text.left(endOfCharacters(text, count));
}

QString cutCString(const QString& text, int size) {
    if (size <= 1) return QString();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return leftCharacters(nul < 0 ? text : text.left(nul), size - 1);
}

QString padString(const QString& text, int size) {
    if (size <= 0) return QString();
    const QString held = leftCharacters(text, size);
    return held + QString(size - characterCount(held), u' ');
}

QString clip(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ') --end;
    return text.left(end);
}

Date dateToDay(const QDate& date) {
    if (!date.isValid()) return 0;
    const qint64 day = kDayZero.daysTo(date);
    // Dates before the first day number cannot be held.
    return day > 0 ? static_cast<Date>(day) : 0;
}

QDate dayToDate(Date day) {
    if (day <= 0) return QDate();
    return kDayZero.addDays(day);
}

Date today() { return dateToDay(QDate::currentDate()); }

Time clock() { return timeToClock(QTime::currentTime()); }

Time timeToClock(const QTime& time) {
    if (!time.isValid()) return 0;
    return time.msecsSinceStartOfDay() / 10 + 1;
}

QTime clockToTime(Time clock) {
    if (clock <= 0 || clock > kHundredthsPerDay) return QTime();
    return QTime::fromMSecsSinceStartOfDay((clock - 1) * 10);
}

}  // namespace norva
