// Tests of the display pictures: formatting values and reading typed text back.
#include "platform/core/picture.h"

#include <gtest/gtest.h>

#include <QString>

namespace norva {
namespace {

// Day numbers and clock readings used below, counted independently of the code under test.
constexpr double kDay20261222 = 82539;
constexpr double kDay20240307 = 81519;
// A leap day in a century year. It exists only because 2000 divides by 400, so a calendar that
// skips leap days in all century years fails here. The refused 29.02.2026 is its counterpart.
constexpr double kDay20000229 = 72746;
// Falls 69 days before 29.02.2000 (9 + 31 + 29). Typed as "22.12.99", it checks that a two-digit
// year of 50 or more lands in the 1900s.
constexpr double kDay19991222 = 72677;
// A clock reading is the hundredths of a second since midnight, plus one. 13:05:09 is 47109
// seconds, so 4710900 + 1. The extra one makes midnight 1 and leaves 0 free to mean no time.
constexpr double kClock130509 = 4710901;  // 13:05:09.00
// The same minute with no seconds: 47100 * 100 + 1. Pictures that show only hours and minutes read
// back to this value, not to the one with nine seconds.
constexpr double kClock1305 = 4710001;    // 13:05:00.00

// A row for the tests that start from a number. Both format() and the round trip use it, and the
// last field means something different in each.
struct NumberCase {
    double value;
    const char* picture;
    // In the format test, the exact text shown, blanks included. In the round-trip test, the text
    // deformat() returns after reading the shown value back.
    const char* shown;
};

// The width in a number picture counts every character shown: group marks, decimal mark, sign and
// fill. So 12345 overflows "@n5", because "12,345" needs six places, while 1234 fills it as
// "1,234". The trailing sign of "@n6.1-" keeps its place as a blank when the number is positive.
// The rounding rows use values such as 1.005, whose nearest double lies slightly below the
// decimal, so rounding the binary value would give 1.00 instead of 1.01.
TEST(PictureFormat, ShowsNumbersDatesTimesAndPatternsAsTheRuntimeDoes) {
    const NumberCase cases[] = {
        // Numbers: right-aligned in the width, ',' grouping unless a fill is given.
        {1234.5, "@n12.2", "    1,234.50"},
        {1234.5, "n12.2", "    1,234.50"},
        {1234.5, "@N12.2", "    1,234.50"},
        {1234567.891, "@n14.2", "  1,234,567.89"},
        {1234567.5, "@n13.2", " 1,234,567.50"},
        {0, "@n12.2", "        0.00"},
        {0.5, "@n5.1", "  0.5"},
        {12.34, "@n5.1", " 12.3"},
        {1234, "@n5", "1,234"},
        {45, "@n4", "  45"},
        {-1234.5, "@n-12.2", "   -1,234.50"},
        {-1234.5, "@n12.2", "   -1,234.50"},
        {-0.001, "@n-12.2", "        0.00"},
        {-5, "@n6.1-", "  5.0-"},
        {5, "@n6.1-", "  5.0 "},
        {-12, "@n(8.2)", " (12.00)"},
        {-1234, "@n-_8", "   -1234"},
        {1234.5, "@n*10.2", "***1234.50"},
        {1234567.5, "@n12_.2", "1 234 567.50"},
        {1234567, "@n10.", " 1.234.567"},
        {1234.5, "@n12.`2", "    1.234,50"},
        // Rounding is half away from zero on the decimal value as written.
        {1.005, "@n12.2", "        1.01"},
        {0.285, "@n5.2", " 0.29"},
        {0.125, "@n5.2", " 0.13"},
        {-2.5, "@n4", "  -3"},
        // Blank when zero, also when the value rounds to zero.
        {0, "@n12.2b", "            "},
        {0, "@n12.2B", "            "},
        {0.004, "@n12.2b", "            "},
        {5, "@n12.2b", "        5.00"},
        // Leading zeros, no grouping.
        {1, "@n04", "0001"},
        {12, "@n04", "0012"},
        {7, "@n02", "07"},
        {3, "@n03", "003"},
        {1234, "@n05", "01234"},
        {-12, "@n-05", "-0012"},
        // Too wide for the picture: the whole width shows '#'.
        {12345, "@n04", "####"},
        {12345, "@n5", "#####"},
        {1234.5, "@n5.1", "#####"},
        {999999999.99, "@n12.2", "############"},
        // Dates from day numbers; zero is no date.
        {kDay20261222, "@d6.", "22.12.2026"},
        {kDay20261222, "d6.", "22.12.2026"},
        {kDay20240307, "@d6.", "07.03.2024"},
        {4, "@d6.", "01.01.1801"},
        {kDay20000229, "@D6.", "29.02.2000"},
        {kDay20261222, "@d6", "22/12/2026"},
        {kDay20261222, "@d5", "22/12/26"},
        {kDay20261222, "@d2", "12/22/2026"},
        {kDay20261222, "@d1", "12/22/26"},
        {kDay20261222, "@d10-", "2026-12-22"},
        {kDay20261222, "@d12", "20261222"},
        {0, "@d6.", ""},
        {-3, "@d6.", ""},
        // Times from clock readings; zero is no time.
        {kClock130509, "@t4", "13:05:09"},
        {kClock130509, "t4", "13:05:09"},
        {kClock130509 + 99, "@t4", "13:05:09"},
        {1, "@t4", "00:00:00"},
        {kClock130509, "@t4.", "13.05.09"},
        {kClock130509, "@t1", "13:05"},
        {kClock130509, "@t5", "130509"},
        {kClock130509, "@t3", "01:05PM"},
        {0, "@t4", ""},
        // Patterns: '<' blanks a leading zero, '#' always shows its digit.
        {7, "@pPagina <<<#p", "Pagina    7"},
        {1234, "@pPagina <<<#p", "Pagina 1234"},
        {0, "@pPagina <<<#p", "Pagina    0"},
        {7, "pPagina <<<#p", "Pagina    7"},
        {12345, "@pPagina <<<#p", "###########"},
        {1234, "@p<<<,<<#p", "  1,234"},
        {12, "@p<<<,<<#p", "     12"},
        {1234, "@p###-##p", "012-34"},
        {0, "@p<<#pb", "   "},
        // A number under a text picture shows as plain text.
        {12.5, "@s6", "12.5  "},
        {-3, "s3", "-3 "},
    };
    // Each row is checked even after another fails, and the trace adds the value and picture to
    // the failure message, since the line number is the same for all rows.
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.picture);
        // Compares the whole string, because alignment and padding are part of what a picture
        // promises. The Latin-1 conversion suits these ASCII rows; a row with other characters
        // needs fromUtf8, as in the tests of the messages.
        EXPECT_EQ(format(c.value, QString::fromLatin1(c.picture)), QString::fromLatin1(c.shown));
    }
}

// A row for the tests that start from text. It serves both directions, so the meaning of its
// result depends on the test that holds it.
struct TextCase {
    const char* text;
    const char* picture;
    // The shown text for format(), the value as text for deformat(), or the full message where
    // tryDeformat() must refuse. In the plain deformat test an empty result stands for a refusal,
    // except where the text itself is empty.
    const char* result;
};

// Every place that asks what a picture shows asks this: the letter after an optional '@', in
// either case, whether or not the rest reads.
TEST(PictureKindOf, IsTheLetterAfterTheOptionalAt) {
    // "@n12.2x" counts as a number although its tail does not read, and the blanks around " @n04 "
    // are skipped. An empty picture, a lone "@" and a letter with no kind of its own give Unknown.
    const std::pair<const char*, PictureKind> cases[] = {
        {"@s20", PictureKind::Text},          {"@S4", PictureKind::Text},
        {"@n12.2", PictureKind::Number},      {"@N-12.2", PictureKind::Number},
        {" @n04 ", PictureKind::Number},      {"n6", PictureKind::Number},
        {"@n12.2x", PictureKind::Number},     {"@d6.", PictureKind::Date},
        {"@t4", PictureKind::Time},           {"@e12.", PictureKind::Exponent},
        {"@pPag <<#p", PictureKind::Pattern}, {"", PictureKind::Unknown},
        {"@", PictureKind::Unknown},          {"@k3", PictureKind::Unknown},
    };
    for (const auto& [picture, kind] : cases)
        EXPECT_EQ(pictureKind(QString::fromUtf8(picture)), kind) << picture;
}

// Formatting a text is lenient: under a number picture the leading number counts and the rest is
// dropped, so "  42kg" shows as 42 and "abc" as 0. deformat() refuses such input ("12a" gives
// nothing). Under date and time pictures the text holds the day number or clock reading, not a
// written date, so "82539" becomes 22.12.2026. Text pictures cut silently here, whereas reading
// back refuses what is too long.
TEST(PictureFormat, CutsOrPadsTextsAndReadsNumbersFromThem) {
    const TextCase cases[] = {
        {"abc", "@s5", "abc  "},
        {"abcdefgh", "s5", "abcde"},
        {"", "@s3", "   "},
        {"1234.5", "@n12.2", "    1,234.50"},
        {"", "@n12.2", "        0.00"},
        {"", "@n12.2b", "            "},
        {"abc", "@n5", "    0"},
        {"  42kg", "@n5", "   42"},
        {"-7", "@n-5", "   -7"},
        {"82539", "@d6.", "22.12.2026"},
        {"", "@d6.", ""},
        {"4710901", "@t4", "13:05:09"},
        {"7", "@pPagina <<<#p", "Pagina    7"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with " << c.picture);
        EXPECT_EQ(format(QString::fromLatin1(c.text), QString::fromLatin1(c.picture)),
                  QString::fromLatin1(c.result));
    }
}

// Input is judged by the picture's own marks. "1.234" is 1234 under "@n12.`2", where the dot
// groups, but has too many decimals under "@n12.2". Trailing zeros are not counted as decimals, so
// "1.230" passes with two places. Dates are looser about separators: dots, slashes, dashes or none
// all read, but the order of day, month and year comes from the picture. Blank input under a
// number, date or time picture gives "0", while a refusal gives an empty text.
TEST(PictureDeformat, ReadsWhatUsersTypeAndRejectsWhatDoesNotFit) {
    const TextCase cases[] = {
        // Numbers: grouping and blanks dropped, sign and decimal point kept.
        {"    1,234.50", "@n12.2", "1234.5"},
        {"1234.5", "n12.2", "1234.5"},
        {"1 234 567.50", "@n12_.2", "1234567.5"},
        {"-1,234.50", "@n-12.2", "-1234.5"},
        {"5.0-", "@n6.1-", "-5"},
        {"(12.00)", "@n(8.2)", "-12"},
        {"+7", "@n5", "7"},
        {".5", "@n5.2", "0.5"},
        {"0001", "@n04", "1"},
        {"1234", "@n05", "1234"},
        {"1.234.567", "@n10.", "1234567"},
        {"-0.00", "@n-12.2", "0"},
        {"1.234,50", "@n12.`2", "1234.5"},
        {"***1234.50", "@n*10.2", "1234.5"},
        {"", "@n12.2", "0"},
        {"            ", "@n12.2b", "0"},
        {"abc", "@n12.2", ""},
        {"1.2.3", "@n12.2", ""},
        {"12a", "@n5", ""},
        {"--5", "@n-5", ""},
        {"############", "@n12.2", ""},
        // A negative number only under a picture with a sign.
        {"-5", "@n12.2", ""},
        {"(5)", "@n12.2", ""},
        {"5-", "@n5", ""},
        {"-0.00", "@n12.2", "0"},
        // Group marks only as the picture's own, every three digits left of the decimal mark.
        {"1,5", "@n12.2", ""},
        {"12,34", "@n12.2", ""},
        {"1,2345", "@n12.2", ""},
        {"1234,567.5", "@n12.2", ""},
        {"1,234,567", "@n12.2", "1234567"},
        {"1.5,0", "@n12.2", ""},
        {"1 234", "@n12.2", ""},
        {"1,234", "@n05", ""},
        {"1,234", "@n12_.2", ""},
        {"1.234", "@n12.`2", "1234"},
        {"1.23", "@n12.`2", ""},
        {"1,23", "@n12.`2", "1.23"},
        // A value the picture cannot show is refused, never rounded or cut.
        {"1.234", "@n12.2", ""},
        {"1.5", "@n5", ""},
        {"123456", "@n5", ""},
        {"-1234.5", "@n5.1", ""},
        {"1234567890", "@n12.2", ""},
        {"12345", "@n04", ""},
        {"1.230", "@n12.2", "1.23"},
        {"123.4", "@n5.1", "123.4"},
        // Dates: day number as text; two-digit years fall in 1950-2049.
        {"22.12.2026", "@d6.", "82539"},
        {"22.12.26", "@d6.", "82539"},
        {"22/12/2026", "d6.", "82539"},
        {"22-12-26", "@d6.", "82539"},
        {"221226", "@d6.", "82539"},
        {"22122026", "@d6.", "82539"},
        {" 7.3.2024 ", "@d6.", "81519"},
        {"29.02.2000", "@d6.", "72746"},
        {"22.12.99", "@d6.", "72677"},
        {"12/22/2026", "@d2", "82539"},
        {"2026-12-22", "@d10-", "82539"},
        {"", "@d6.", "0"},
        {"29.02.2026", "@d6.", ""},
        {"32.01.2026", "@d6.", ""},
        {"22.12.202", "@d6.", ""},
        {"ab.cd.ef", "@d6.", ""},
        {"22.12", "@d6.", ""},
        // Times: clock reading as text; midnight is 1.
        {"13:05:09", "@t4", "4710901"},
        {"13.05.09", "@t4.", "4710901"},
        {"130509", "@t4", "4710901"},
        {"13:05", "@t1", "4710001"},
        {"01:05PM", "@t3", "4710001"},
        {"12:00AM", "@t3", "1"},
        {"00:00:00", "t4", "1"},
        {"", "@t4", "0"},
        {"25:00:00", "@t4", ""},
        {"13:60", "@t1", ""},
        {"13:05 h", "@t4", ""},
        // Patterns: the digits in their positions, or bare digits.
        {"Pagina    7", "@pPagina <<<#p", "7"},
        {"Pagina 1234", "@pPagina <<<#p", "1234"},
        {"42", "@pPagina <<<#p", "42"},
        {"Pagina x", "@pPagina <<<#p", ""},
        {"012-34", "@p###-##p", "1234"},
        {"12345", "@pPagina <<<#p", ""},
        // Text pictures keep the text.
        {"abc  ", "@s5", "abc  "},
        {"abc   ", "@s5", "abc   "},
        {"abcdef", "@s5", ""},
    };
    // The value comes back as canonical text, without padding, grouping or extra zeros: "0001"
    // gives "1" and ".5" gives "0.5". Comparing text rather than numbers keeps "0" and a refusal
    // apart, which a conversion to a number would merge.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with " << c.picture);
        EXPECT_EQ(deformat(QString::fromLatin1(c.text), QString::fromLatin1(c.picture)),
                  QString::fromLatin1(c.result));
    }
}

// The messages reach the user, so they are compared word for word. They quote the input without
// its outer blanks (" 123456 " becomes "123456") and write the picture with its '@' even when the
// caller left it out ("n5.1"). The decimals message has a singular for one place, a plural for
// more and its own wording for none. Each kind of picture has its own phrase, so a change of
// wording in the reader has to be repeated here.
TEST(PictureDeformat, RefusesWhatDoesNotFitWithAReasonForTheUser) {
    const TextCase cases[] = {
        {"12,5x", "@n12.2", "\"12,5x\" no es un número (formato @n12.2)"},
        {"1.234", "@n12.2", "\"1.234\" tiene más de 2 decimales (formato @n12.2)"},
        {"0.05", "n5.1", "\"0.05\" tiene más de 1 decimal (formato @n5.1)"},
        {"1.5", "@n5", "\"1.5\" no admite decimales (formato @n5)"},
        {" 123456 ", "@n5", "\"123456\" no cabe en el formato @n5"},
        {"-99999", "@n-5", "\"-99999\" no cabe en el formato @n-5"},
        {"-5", "@n12.2", "\"-5\" no admite números negativos (formato @n12.2)"},
        {"1,5", "@n12.2", "\"1,5\" no es un número (formato @n12.2)"},
        {"32.01.2026", "@d6.", "\"32.01.2026\" no es una fecha (formato @d6.)"},
        {"25:00", "@t1", "\"25:00\" no es una hora (formato @t1)"},
        {"Pagina x", "@pPagina <<<#p", "\"Pagina x\" no corresponde al formato @pPagina <<<#p"},
        {"12345", "@pPagina <<<#p", "\"12345\" no cabe en el formato @pPagina <<<#p"},
        {"Ferretería", "@s5", "\"Ferretería\" tiene más de 5 caracteres (formato @s5)"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with " << c.picture);
        // The text goes through fromUtf8 because some rows hold accented letters; decoded as
        // Latin-1, each would turn into two characters and change both the length check and the
        // quoted text.
        const Deformatted d =
            tryDeformat(QString::fromUtf8(c.text), QString::fromLatin1(c.picture));
        EXPECT_FALSE(d.ok());
        // A refusal must carry no partial value, so a caller that looks only at the value cannot
        // take half-read input for a result.
        EXPECT_EQ(d.value, QString());
        EXPECT_EQ(d.error, QString::fromUtf8(c.result));
    }
    // What fits reads with no reason; a text counts characters, not UTF-16 units.
    const TextCase fits[] = {
        {"9999", "@n5", "9999"},
        {"-999", "@n-5", "-999"},
        {"99999", "@n_5", "99999"},
        {"9,999.99", "@n8.2", "9999.99"},
        {"22.12.2026", "@d6.", "82539"},
        {"😀😀😀😀😀", "@s5", "😀😀😀😀😀"},
        {"", "@s5", ""},
    };
    // These rows sit at the edge of what fits. "99999" passes under "@n_5" because that picture
    // does not group, while "@n5" ends at 9,999. Each emoji takes two UTF-16 units, so five of
    // them have a QString size of 10 and still count as five characters.
    for (const TextCase& c : fits) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with " << c.picture);
        const Deformatted d =
            tryDeformat(QString::fromUtf8(c.text), QString::fromLatin1(c.picture));
        // The empty text under "@s5" is valid and yields an empty value, just as a refusal does,
        // so ok() is what tells the two apart.
        EXPECT_TRUE(d.ok()) << d.error.toStdString();
        EXPECT_EQ(d.value, QString::fromUtf8(c.result));
    }
}

// The number that comes back is the one shown, not the one given: 2.675 shows as 2.68 under
// "@n5.2" and reads as 2.68. For the same reason "@t1" is tried with a reading that has no
// seconds. Zero and midnight stay distinct on the way: 0 shows as blank under "@t4" and returns as
// 0, while 1 shows "00:00:00" and returns as 1.
TEST(PictureDeformat, ReadsBackWhatFormatShows) {
    const NumberCase cases[] = {
        {1234.5, "@n12.2", "1234.5"},
        {-1234.56, "@n-12.2", "-1234.56"},
        {-5, "@n6.1-", "-5"},
        {-12, "@n(8.2)", "-12"},
        {0, "@n12.2b", "0"},
        {12, "@n04", "12"},
        {1234567.5, "@n12_.2", "1234567.5"},
        {1234.5, "@n12.`2", "1234.5"},
        {1234.5, "@n*10.2", "1234.5"},
        {2.675, "@n5.2", "2.68"},
        {kDay20261222, "@d6.", "82539"},
        {kDay20000229, "@d6.", "72746"},
        {kDay19991222, "@d5", "72677"},
        {kDay20261222, "@d1", "82539"},
        {kDay20261222, "@d12", "82539"},
        {kDay20240307, "@d10-", "81519"},
        {0, "@d6.", "0"},
        {kClock130509, "@t4", "4710901"},
        {kClock130509, "@t5", "4710901"},
        {kClock130509, "@t6", "4710901"},
        {kClock1305, "@t1", "4710001"},
        {1, "@t4", "1"},
        {0, "@t4", "0"},
        {7, "@pPagina <<<#p", "7"},
        {0, "@pPagina <<<#p", "0"},
        {12, "@p<<<,<<#p", "12"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.picture);
        const QString picture = QString::fromLatin1(c.picture);
        // The same picture is used both ways, since the shown text has meaning only under it:
        // 22.12.2026 shows as "12/22/26" under "@d1", which a day-first picture could not read.
        EXPECT_EQ(deformat(format(c.value, picture), picture), QString::fromLatin1(c.shown));
    }
}

}  // namespace
}  // namespace norva

// A date picture yields a form to type and no range, a number picture a range and no form, and a
// text picture neither, so an empty string means there is nothing to tell the user.
TEST(PictureInput, TellsTheFormOrTheRangeAUserTypesUnderAPicture) {
    const struct {
        const char* picture;
        const char* form;
        // Without a sign in the picture the least value is 0. With one, the sign uses up a place:
        // under "@n-12.2" the least is -999,999.99, because -9,999,999.99 would need 13
        // characters.
        const char* least;
        // The largest number whose grouped form fits the width. "@n5" gives 9,999, as 10,000 needs
        // six places, and "@n5.1" gives 999.9.
        const char* greatest;
    } cases[] = {
        {"@d6.", "dd.mm.aaaa", "", ""},
        {"@n5", "", "0", "9,999"},
        {"@n3", "", "0", "999"},
        {"@n5.1", "", "0", "999.9"},
        {"@n-12.2", "", "-999,999.99", "9,999,999.99"},
        {"@s20", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(norva::inputForm(QString::fromLatin1(c.picture)), c.form);
        const auto [least, greatest] = norva::inputRange(QString::fromLatin1(c.picture));
        EXPECT_EQ(least, c.least);
        EXPECT_EQ(greatest, c.greatest);
    }
}
