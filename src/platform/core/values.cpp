// The runtime's value types: text cuts and padding, day numbers and clock readings.
#include "platform/core/values.h"

namespace norva {

namespace {

// Day 0 of the day numbers; day 0 itself stands for "no date".
const QDate kDayZero(1800, 12, 28);
constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

}  // namespace

QString cutCString(const QString& text, int size) {
    if (size <= 1) return QString();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const QString held = nul < 0 ? text : text.left(nul);
    return held.left(size - 1);
}

QString padString(const QString& text, int size) {
    if (size <= 0) return QString();
    return text.left(size).leftJustified(size, u' ');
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
