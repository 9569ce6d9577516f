// Tests of the runtime's value types: text buffers, day numbers and clock readings.
#include "platform/core/values.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace norva {
namespace {

// Checks the conversions between Qt's types and the runtime's: CString and String buffers against
// QString, day numbers against QDate, clock readings against QTime. CString<N> holds up to N - 1
// characters and String<N> exactly N, padded with blanks, both counted in characters and not in
// UTF-16 units. Day numbers and clock readings keep 0 for "no value", so valid ones start at 1.
// The two tests that read the real clock take a reading before and after, to allow for time
// passing in between.
TEST(TextValues, CStringHoldsAtMostOneCharacterLessThanItsSizeUpToTheFirstNul) {
    CString<5> code = "abcdefg";
    EXPECT_EQ(code, "abcd");
    // The NUL is joined in as a QChar so that the text really carries "cd" behind it, which the
    // buffer must drop.
    code = QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd");
    EXPECT_EQ(code, "ab");
    code = "xyz  ";
    EXPECT_EQ(code, "xyz ");  // trailing blanks are kept, only the size cuts
    CString<21> other;
    other = code;
    EXPECT_EQ(other, code);
    // Size 1 leaves no room for a character, and size 0 must give the same empty text, not a
    // negative length.
    EXPECT_EQ(cutCString(QStringLiteral("x"), 1), QString());
    EXPECT_EQ(cutCString(QStringLiteral("x"), 0), QString());
}

TEST(TextValues, StringIsAlwaysBlankPaddedToItsSizeAndClipRemovesOnlyTrailingBlanks) {
    String<5> text;
    EXPECT_EQ(text, "     ");
    EXPECT_TRUE(text.isBlank());
    text = "abc";
    EXPECT_EQ(text, "abc  ");
    EXPECT_EQ(text.clip(), QStringLiteral("abc"));
    EXPECT_FALSE(text.isBlank());
    text = "abcdefg";
    EXPECT_EQ(text, "abcde");
    CString<4> code;
    code = text;
    // The way through CString<4> keeps three characters, so "abcde" comes back as "abc" and two
    // blanks.
    text = code;
    EXPECT_EQ(text, "abc  ");

    EXPECT_EQ(clip(QStringLiteral("  a b  ")), QStringLiteral("  a b"));
    // Only blanks are clipped; a tab stays.
    EXPECT_EQ(clip(QStringLiteral("a\t")), QStringLiteral("a\t"));
    EXPECT_EQ(clip(QStringLiteral("   ")), QString());
    EXPECT_EQ(padString(QStringLiteral("ab"), 0), QString());
}

TEST(TextValues, LiteralsReadAsUtf8WhenComparedAsWhenAssigned) {
    CString<21> name = "Ferretería";
    // The í is two bytes in UTF-8. Read byte by byte, the literal would have 11 characters, not
    // 10, and differ from the stored name.
    EXPECT_TRUE(name == "Ferretería");
    EXPECT_TRUE("Ferretería" == name);
    EXPECT_FALSE(name != "Ferretería");
    EXPECT_TRUE(name != "Ferreteria");
    EXPECT_EQ(name.str(), QStringLiteral("Ferretería"));
    name = QStringLiteral("ÑANDÚ 😀");
    EXPECT_TRUE(name == "ÑANDÚ 😀");
    String<8> padded = "año";
    // The padding takes part in the comparison, so the literal needs its five blanks to fill the
    // eight characters.
    EXPECT_TRUE(padded == "año     ");
    EXPECT_FALSE(padded == "ano     ");
}

TEST(TextValues, BuffersCountCharactersAndNeverCutASurrogatePair) {
    const QString smile = QStringLiteral("😀");  // one character, two UTF-16 units
    const struct {
        QString text;
        // The size given to cutCString, one more than the characters it may keep: size 5 turns "a"
        // and four smiles into "a" and three, which are 4 characters in 7 units.
        int size;
        QString held;
    } cstrings[] = {
        {QStringLiteral("a") + smile.repeated(4), 5, QStringLiteral("a") + smile.repeated(3)},
        {smile.repeated(5), 5, smile.repeated(4)},
        {smile.repeated(4), 5, smile.repeated(4)},
        {QStringLiteral("ñandú"), 4, QStringLiteral("ñan")},
        {smile, 1, QString()},
    };
    for (const auto& c : cstrings) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.size));
        EXPECT_EQ(cutCString(c.text, c.size), c.held);
    }
    CString<41> code = smile.repeated(41);
    EXPECT_EQ(characterCount(code.str()), 40);
    EXPECT_EQ(code.str(), smile.repeated(40));

    String<3> padded = QStringLiteral("a") + smile.repeated(3);
    EXPECT_EQ(padded.str(), QStringLiteral("a") + smile.repeated(2));
    // Padding counts characters as well: one smile and two blanks fill String<3>, although they
    // are four units.
    padded = smile;
    EXPECT_EQ(padded.str(), smile + QStringLiteral("  "));
    EXPECT_EQ(padString(smile.repeated(2), 1), smile);

    EXPECT_EQ(characterCount(smile.repeated(3)), 3);
    EXPECT_EQ(characterCount(QStringLiteral("ñandú")), 5);
    EXPECT_EQ(characterCount(QString(QChar(0xD83D))), 1) << "a lone surrogate counts once";
    EXPECT_EQ(characterCount(QString()), 0);
}

TEST(DayNumbers, CountFromTheRuntimesFirstDay) {
    // Day 1 is 29 December 1800, so the first of January comes out as 4.
    EXPECT_EQ(dateToDay(QDate(1801, 1, 1)), 4);
    EXPECT_EQ(dayToDate(1), QDate(1800, 12, 29));
    EXPECT_FALSE(dayToDate(0).isValid());
    EXPECT_FALSE(dayToDate(-1).isValid());
    EXPECT_EQ(dateToDay(QDate()), 0);
    // Dates before day 1 give 0, like an invalid date.
    EXPECT_EQ(dateToDay(QDate(1800, 1, 1)), 0);

    // Reference day numbers counted independently; 2000 is a leap year, 1900 is not.
    const struct {
        QDate date;
        // For 1 March 1900: 99 years of 365 days and 24 leap days make 36159, January and February
        // add 59, and the 4 of 1 January 1801 brings it to 36222.
        Date day;
    } cases[] = {
        {QDate(1900, 3, 1), 36222}, {QDate(2000, 1, 1), 72687},   {QDate(2000, 2, 29), 72746},
        {QDate(2024, 3, 7), 81519}, {QDate(2026, 12, 22), 82539}, {QDate(9999, 12, 31), 2994626},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(dateToDay(c.date), c.day);
        EXPECT_EQ(dayToDate(c.day), c.date);
    }
    EXPECT_EQ(dateToDay(QDate(1900, 3, 1)) - dateToDay(QDate(1900, 2, 28)), 1);
}

TEST(DayNumbers, TodayIsTheCurrentDate) {
    const QDate before = QDate::currentDate();
    const Date day = today();
    const QDate after = QDate::currentDate();
    // If midnight passes between the readings, the day may match either one.
    EXPECT_TRUE(dayToDate(day) == before || dayToDate(day) == after);
}

TEST(ClockReadings, CountHundredthsFromMidnightPlusOne) {
    EXPECT_EQ(timeToClock(QTime(0, 0)), 1);
    // 13 h are 4680000 hundredths, 5 min 30000, 9 s 900 and 120 ms 12; with the one added that is
    // 4710913.
    EXPECT_EQ(timeToClock(QTime(13, 5, 9, 120)), 4710913);
    // The last 9 ms are cut, not rounded up, so the day's highest reading is 8640000 and 8640001
    // is no time.
    EXPECT_EQ(timeToClock(QTime(23, 59, 59, 999)), 8640000);
    EXPECT_EQ(timeToClock(QTime()), 0);
    EXPECT_EQ(clockToTime(1), QTime(0, 0));
    EXPECT_EQ(clockToTime(4710913), QTime(13, 5, 9, 120));
    EXPECT_FALSE(clockToTime(0).isValid());
    EXPECT_FALSE(clockToTime(8640001).isValid());

    const QTime before = QTime::currentTime();
    const Time now = clock();
    const QTime after = QTime::currentTime();
    // Around midnight the reading may wrap between the two looks at the time.
    if (after >= before) {
        EXPECT_GE(now, timeToClock(before));
        EXPECT_LE(now, timeToClock(after));
    }
}

}  // namespace
}  // namespace norva
