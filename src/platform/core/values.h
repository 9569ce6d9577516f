// The runtime's value types: CSTRING(n), STRING(n), REAL, LONG, BYTE, DATE and TIME.
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <cstdint>

#include "platform/core/export.h"

namespace norva {

using Real = double;
using Long = std::int32_t;
using Short = std::int16_t;
using Byte = std::uint8_t;
/// A day number: 4 is 1 January 1801, 0 means "no date".
using Date = std::int32_t;
/// Hundredths of a second since midnight plus one; 0 means "no time".
using Time = std::int32_t;

/// Number of characters (Unicode code points) of a text: a surrogate pair counts once. Text
/// buffers and text columns both count their width in these units.
NORVA_CORE_API qsizetype characterCount(QStringView text);
/// The first `count` characters of a text, never ending inside a surrogate pair.
NORVA_CORE_API QString leftCharacters(const QString& text, qsizetype count);
/// Cuts a text as a zero-terminated buffer of `size` bytes would hold it: at the first NUL,
/// and after size-1 characters.
NORVA_CORE_API QString cutCString(const QString& text, int size);
/// Pads or cuts a text to exactly `size` characters, as a blank-padded buffer holds it.
NORVA_CORE_API QString padString(const QString& text, int size);
/// The text without its trailing blanks.
NORVA_CORE_API QString clip(const QString& text);

/// Day number of a calendar date (0 for an invalid date).
NORVA_CORE_API Date dateToDay(const QDate& date);
/// Calendar date of a day number (invalid for 0 and below).
NORVA_CORE_API QDate dayToDate(Date day);
/// Today's day number.
NORVA_CORE_API Date today();
/// The clock reading now: hundredths of a second since midnight plus one.
NORVA_CORE_API Time clock();
NORVA_CORE_API Time timeToClock(const QTime& time);
NORVA_CORE_API QTime clockToTime(Time clock);

/// Base of the text values: holds the text and compares as text.
class NORVA_CORE_API TextValue {
public:
    const QString& str() const { return text_; }
    operator const QString&() const { return text_; }
    bool isBlank() const { return clip(text_).isEmpty(); }
    /// Assigns with the cut or padding of the concrete value; `size` is its declared width.
    void assign(const QString& text, int size, bool padded) {
        text_ = padded ? padString(text, size) : cutCString(text, size);
    }

protected:
    QString text_;
};

inline bool operator==(const TextValue& a, const QString& b) { return a.str() == b; }
// Literals are UTF-8, as in assignment.
inline bool operator==(const TextValue& a, const char* b) {
    return a.str() == QString::fromUtf8(b);
}
inline bool operator==(const TextValue& a, const TextValue& b) { return a.str() == b.str(); }

/// CSTRING(N): at most N-1 characters, cut on assignment.
template <int N>
class CString : public TextValue {
public:
    static constexpr int size = N;
    CString() = default;
    CString(const QString& text) { text_ = cutCString(text, N); }
    CString(const char* text) { text_ = cutCString(QString::fromUtf8(text), N); }
    CString& operator=(const QString& text) {
        text_ = cutCString(text, N);
        return *this;
    }
    CString& operator=(const char* text) { return *this = QString::fromUtf8(text); }
    CString& operator=(const TextValue& other) { return *this = other.str(); }
    void clear() { text_.clear(); }
};

/// STRING(N): always N characters, blank-padded; `clip` gives the text without the padding.
template <int N>
class String : public TextValue {
public:
    static constexpr int size = N;
    String() { text_ = padString(QString(), N); }
    String(const QString& text) { text_ = padString(text, N); }
    String(const char* text) { text_ = padString(QString::fromUtf8(text), N); }
    String& operator=(const QString& text) {
        text_ = padString(text, N);
        return *this;
    }
    String& operator=(const char* text) { return *this = QString::fromUtf8(text); }
    String& operator=(const TextValue& other) { return *this = other.str(); }
    QString clip() const { return norva::clip(text_); }
    void clear() { text_ = padString(QString(), N); }
};

}  // namespace norva
