// The records of a Windows metafile, written in the file's little-endian layout: drawing
// records in logical units, the pens, brushes and fonts they use (created, selected and deleted
// as the drawing changes them), and the headers that make the file.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringView>
#include <QVector>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/export.h"

namespace norva::wmf {

/// A colour as the metafile stores it: 0x00BBGGRR.
using ColorRef = std::uint32_t;

struct Pen {
    std::uint16_t style =
        0;  ///< PS_SOLID 0, PS_DASH 1, PS_DOT 2, PS_DASHDOT 3, PS_DASHDOTDOT 4, PS_NULL 5
    std::int16_t width = 0;  ///< logical units; 0 is one device pixel
    ColorRef color = 0;
    bool operator==(const Pen&) const = default;
};

struct Brush {
    std::uint16_t style = 0;  ///< BS_SOLID 0, BS_NULL 1
    ColorRef color = 0;
    bool operator==(const Brush&) const = default;
};

struct Font {
    std::int16_t height = 0;      ///< negative: the character height in logical units
    std::int16_t escapement = 0;  ///< tenths of a degree, counter-clockwise
    std::int16_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint8_t pitchAndFamily = 0;
    std::uint8_t charset = 0;  ///< the code page of its texts (charsetOf)
    QByteArray face;           ///< Windows-1252, at most 31 bytes
    bool operator==(const Font&) const = default;
};

enum class FillMode : std::uint16_t { Alternate = 1, Winding = 2 };

/// The text in Windows-1252, one byte per character; characters it lacks become '?'.
NORVA_UI_API QByteArray toWindows1252(QStringView text);

/// The code pages a metafile's text is written in, one byte per character; the font's charset
/// tells a reader which one a text is in.
enum class CodePage : std::uint8_t { Windows1252, Windows1250, Windows1251, Windows1253 };
/// The font charset of a code page: ANSI 0, EASTEUROPE 238, RUSSIAN 204, GREEK 161.
NORVA_UI_API std::uint8_t charsetOf(CodePage page);

/// A stretch of a text written in one code page: its bytes, one per character, from the
/// text's character `first` on (characters counted as code points).
struct TextRun {
    CodePage page = CodePage::Windows1252;
    qsizetype first = 0;
    QByteArray bytes;
    bool operator==(const TextRun&) const = default;
};

/// The text in the first code page that holds all of it (Windows-1252, 1250, 1251, 1253 in that
/// order); a text none of them holds whole is split into runs, each character in the code page
/// of the run before when that has it, or else in the first that has it. A character no code
/// page has becomes '?'.
NORVA_UI_API std::vector<TextRun> encodeText(QStringView text);

/// Builds the records of one metafile. Drawing records use the pen, brush and font selected
/// last; selecting an equal object again writes nothing.
class Recorder {
public:
    Recorder();

    void setWindow(QPoint origin, QSize extent);
    void setTextColor(ColorRef color);
    void setFillMode(FillMode mode);

    void selectPen(const Pen& pen);
    void selectBrush(const Brush& brush);
    void selectFont(const Font& font);

    void polyline(const QVector<QPoint>& points);
    void polygon(const QVector<QPoint>& points);
    void polyPolygon(const std::vector<QVector<QPoint>>& polygons);
    void rectangle(const QRect& rect);
    void ellipse(const QRect& rect);
    /// Text at its baseline point, the advance of each character in `dx`.
    void text(QPoint baseline, const QByteArray& text, const QVector<std::int16_t>& dx);
    /// Limits the drawing that follows to a rectangle; none: the whole sheet again. The clip is
    /// set inside a saved state of the device context, which lifting it restores.
    void setClip(const std::optional<QRect>& clip);
    std::optional<QRect> clip() const { return clip_; }
    /// A picture stretched into `dest`; transparency is laid on white paper.
    void image(const QRect& dest, const QImage& image);

    /// The whole file: the placeable header with the bounds, the metafile header, the records
    /// and the end record.
    QByteArray metafile(const QRect& bounds, int unitsPerInch) const;
    int recordCount() const { return records_; }

private:
    void record(std::uint16_t function, const QByteArray& params);
    int createObject(std::uint16_t function, const QByteArray& params);
    void replaceObject(int& slot, std::uint16_t function, const QByteArray& params);
    void deleteObject(int slot);

    /// What the device context holds that a restore of a saved state brings back.
    struct Selection {
        int penSlot, brushSlot, fontSlot;
        Pen pen;
        Brush brush;
        Font font;
        ColorRef textColor;
        bool textColorSet;
        FillMode fillMode;
    };
    Selection selection() const;

    QByteArray body_;
    int records_ = 0;
    std::uint32_t maxRecordWords_ = 3;
    std::vector<bool> usedSlots_;
    int penSlot_ = -1, brushSlot_ = -1, fontSlot_ = -1;
    Pen pen_;
    Brush brush_;
    Font font_;
    ColorRef textColor_ = 0;
    bool textColorSet_ = false;
    FillMode fillMode_ = FillMode::Alternate;
    std::optional<QRect> clip_;
    std::optional<Selection> saved_;  ///< the state saved before the clip was set
    std::vector<int> createdSinceSave_;
};

}  // namespace norva::wmf
