// Reading a Windows metafile back as a reader does: its records, and the texts it draws with
// the letters of their fonts' code pages and the clip in force.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace testsupport::wmf {

inline quint16 word(const QByteArray& d, int at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(d.constData()) + at);
}
inline qint16 sword(const QByteArray& d, int at) { return static_cast<qint16>(word(d, at)); }
inline quint32 dword(const QByteArray& d, int at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(d.constData()) + at);
}

struct Record {
    quint16 function;
    int offset;  ///< of the record's parameters
    quint32 words;
};

/// The records after the headers; fails the test when they do not add up to the file.
inline std::vector<Record> records(const QByteArray& file) {
    std::vector<Record> out;
    int at = 22 + 18;
    while (at + 6 <= file.size()) {
        const quint32 words = dword(file, at);
        const quint16 function = word(file, at + 4);
        EXPECT_GE(words, 3u) << "record at " << at;
        if (words < 3) break;
        out.push_back({function, at + 6, words});
        at += static_cast<int>(words * 2);
        if (function == 0) break;
    }
    EXPECT_EQ(at, file.size()) << "the records do not end with the file";
    return out;
}

/// A text as a reader that follows the device context finds it: where it starts, its letters
/// decoded in the code page of its font's charset, its advances, and the clip then in force.
struct DrawnText {
    QPoint at;
    QString text;
    int charset = -1;
    int advance = 0;            ///< the sum of its advances
    std::optional<QRect> clip;  ///< right and bottom edges outside it
};

/// The letters of bytes in a font charset's code page, through the system's iconv.
inline QString decodeCharset(const QByteArray& bytes, int charset) {
    const char* page = charset == 238   ? "CP1250"
                       : charset == 204 ? "CP1251"
                       : charset == 161 ? "CP1253"
                                        : "CP1252";
    iconv_t cd = iconv_open("UTF-8", page);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page;
    QByteArray in = bytes, out(bytes.size() * 4 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t left = static_cast<size_t>(in.size()), room = static_cast<size_t>(out.size());
    EXPECT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<size_t>(-1)) << page;
    iconv_close(cd);
    return QString::fromUtf8(out.constData(), static_cast<qsizetype>(dst - out.data()));
}

/// Plays the records as a reader keeps the device context: objects by slot, the fonts'
/// charsets, saved states, the clip.
inline std::vector<DrawnText> drawnTexts(const QByteArray& file) {
    struct Context {
        int font = -1;
        std::optional<QRect> clip;
    };
    std::map<int, int> charsetOfSlot;  // font objects only
    std::vector<bool> used;
    Context dc;
    std::vector<Context> saved;
    std::vector<DrawnText> out;
    for (const Record& r : records(file)) {
        const int at = r.offset;
        switch (r.function) {
            case 0x02FB:    // CreateFontIndirect
            case 0x02FA:    // CreatePenIndirect
            case 0x02FC: {  // CreateBrushIndirect
                auto free = std::find(used.begin(), used.end(), false);
                const int slot = static_cast<int>(free - used.begin());
                if (free == used.end())
                    used.push_back(true);
                else
                    *free = true;
                if (r.function == 0x02FB)
                    charsetOfSlot[slot] = static_cast<uchar>(file[at + 13]);
                else
                    charsetOfSlot.erase(slot);
                break;
            }
            case 0x012D:  // SelectObject
                if (charsetOfSlot.count(word(file, at))) dc.font = word(file, at);
                break;
            case 0x01F0:  // DeleteObject
                EXPECT_NE(static_cast<int>(word(file, at)), dc.font) << "a selected font deleted";
                used[word(file, at)] = false;
                break;
            case 0x001E:  // SaveDC
                saved.push_back(dc);
                break;
            case 0x0127:  // RestoreDC(-1)
                EXPECT_EQ(sword(file, at), -1);
                EXPECT_FALSE(saved.empty()) << "a restore without a save";
                if (!saved.empty()) {
                    dc = saved.back();
                    saved.pop_back();
                }
                break;
            case 0x0416: {  // IntersectClipRect: bottom, right, top, left
                const QRect rect(QPoint(sword(file, at + 6), sword(file, at + 4)),
                                 QPoint(sword(file, at + 2) - 1, sword(file, at) - 1));
                dc.clip = dc.clip ? dc.clip->intersected(rect) : rect;
                break;
            }
            case 0x0A32: {  // ExtTextOut: y, x, count, options, text, advances
                DrawnText t;
                t.at = QPoint(sword(file, at + 2), sword(file, at));
                const int count = word(file, at + 4);
                EXPECT_EQ(word(file, at + 6), 0) << "no options, no rectangle";
                t.charset = dc.font >= 0 ? charsetOfSlot[dc.font] : -1;
                t.text = decodeCharset(file.mid(at + 8, count), t.charset);
                const int advances = at + 8 + ((count + 1) & ~1);
                for (int i = 0; i < count; ++i) t.advance += sword(file, advances + 2 * i);
                t.clip = dc.clip;
                out.push_back(t);
                break;
            }
            default:
                break;
        }
    }
    return out;
}

}  // namespace testsupport::wmf
