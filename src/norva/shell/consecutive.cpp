// Composing order consecutives.
#include "norva/shell/consecutive.h"

#include <algorithm>
#include <array>

namespace norva::shell {

namespace {
constexpr int kWidth = 40;  // OCP:CNSOCP holds 40 characters
}

QString orderConsecutive(ConsecutiveStyle style, const ConsecutiveParts& parts, int taken) {
    const bool separated = style == ConsecutiveStyle::Separated;
    const QString year = QString::number(parts.day.year()).rightJustified(4, '0');
    const QString month = QString::number(parts.day.month()).rightJustified(2, '0');
    const QString day = QString::number(parts.day.day()).rightJustified(2, '0');
    const QString clock = QString::number(parts.clock);
    // For 5 March 2024, clock 4321 and run count 7, the separated tail is "##2024#03#05#4321" and
    // the joined one "2024030543217".
    QString tail = separated ? QStringLiteral("##") + year + '#' + month + '#' + day + '#' + clock
                             : year + month + day + clock + QString::number(parts.runCount);
    if (taken > 0) tail += '#' + QString::number(taken);

    std::array<QString, 3> place = {clip(parts.company), clip(parts.site), clip(parts.warehouse)};
    const int separators = separated ? 2 : 0;  // the "##" before the year is in the tail
    // The column counts characters, so an astral character is one, never half of one.
    auto length = [&] {
        return characterCount(place[0]) + characterCount(place[1]) + characterCount(place[2]) +
               separators + characterCount(tail);
    };
    // Each round cuts one character from the longest part, the first one on a tie. With a
    // 17-character tail and two separators, 21 characters remain for the parts: lengths 10, 8 and
    // 6 shrink to 7, 8 and 6.
    while (length() > kWidth) {
        auto longest = std::max_element(
            place.begin(), place.end(),
            [](const auto& a, const auto& b) { return characterCount(a) < characterCount(b); });
        // With all three parts empty nothing is left to shorten, and without this exit the loop
        // would never end; the final cut then enforces the width.
        if (longest->isEmpty()) break;
        *longest = leftCharacters(*longest, characterCount(*longest) - 1);
    }
    const QString sep = separated ? QStringLiteral("#") : QString();
    return leftCharacters(place[0] + sep + place[1] + sep + place[2] + tail, kWidth);
}

}  // namespace norva::shell
