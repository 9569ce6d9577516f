// Metafile records and headers in the file's layout.
#include "platform/ui/wmf/wmf_records.h"

#include <QPainter>
#include <algorithm>
#include <limits>

namespace norva::wmf {

namespace {

// Record functions.
constexpr std::uint16_t kEof = 0x0000;
constexpr std::uint16_t kSetBkMode = 0x0102;
constexpr std::uint16_t kSetMapMode = 0x0103;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kSetTextAlign = 0x012E;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kSetTextColor = 0x0209;
constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kPolygon = 0x0324;
constexpr std::uint16_t kPolyline = 0x0325;
constexpr std::uint16_t kEllipse = 0x0418;
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kPolyPolygon = 0x0538;
constexpr std::uint16_t kExtTextOut = 0x0A32;
constexpr std::uint16_t kStretchDib = 0x0F43;

constexpr std::uint16_t kMapModeAnisotropic = 8;
constexpr std::uint16_t kBkModeTransparent = 1;
constexpr std::uint16_t kTextAlignBaseline = 24;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint8_t kAnsiCharset = 0;
constexpr std::uint8_t kOutTrueTypePrecision = 4;

/// Little-endian parameter words of one record.
class Params {
public:
    // Keeps the low 16 bits and writes the low byte first. A negative coordinate therefore comes
    // out in two's complement: -2 becomes FE FF.
    Params& word(int value) {
        const auto v = static_cast<std::uint16_t>(value);
        bytes_.append(static_cast<char>(v & 0xFF));
        bytes_.append(static_cast<char>(v >> 8));
        return *this;
    }
    // The low word goes first, so the four bytes stay little-endian as a whole: 0x00CC0020 is
    // written as 20 00 CC 00.
    Params& dword(std::uint32_t value) {
        word(static_cast<int>(value & 0xFFFF));
        return word(static_cast<int>(value >> 16));
    }
    // A lone byte leaves the buffer at an odd length. Callers write bytes in pairs, as selectFont
    // does with its eight, because record() measures parameters in whole words.
    Params& byte(int value) {
        bytes_.append(static_cast<char>(value));
        return *this;
    }
    /// Raw bytes, padded to a whole word.
    Params& raw(const QByteArray& data) {
        bytes_.append(data);
        // Without the padding, record() would divide an odd length by two and give a size one byte
        // short, and a reader would look for the next record in the wrong place.
        if (bytes_.size() % 2) bytes_.append('\0');
        return *this;
    }
    // x comes before y here, whereas the records that take single coordinates put y first.
    Params& point(QPoint p) { return word(p.x()).word(p.y()); }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

/// The 0x80-0x9F row of Windows-1252 (0 where the code page has no character).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char windows1252(char32_t c) {
    // ASCII and 0xA0-0xFF have the same values in Unicode and Windows-1252, so only the row
    // between them needs the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    // The index in the table is the offset from 0x80: U+20AC at index 0 gives 0x80, U+2122 at
    // index 25 gives 0x99. Code points U+0080 to U+009F themselves are not in the table and end as
    // '?'.
    for (int i = 0; i < 32; ++i)
        if (kWindows1252High[i] != 0 && kWindows1252High[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

/// The image as a bottom-up 24-bit device-independent bitmap (header and pixels).
QByteArray deviceIndependentBitmap(const QImage& picture) {
    // BGR888 holds blue, green, red in memory, the order a 24-bit bitmap wants, so whole lines can
    // be copied below. The white fill is what shows through transparent pixels.
    QImage paper(picture.size(), QImage::Format_BGR888);
    paper.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels of its image are read.
        QPainter painter(&paper);
        painter.drawImage(0, 0, picture);
    }
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets (15
    // + 3) & ~3 = 16.
    const int stride = (paper.width() * 3 + 3) & ~3;
    Params dib;
    // The first value is the size of this header itself: three dwords, two words and six dwords
    // make 40 bytes. The positive height declares the rows as bottom-up, which the copy loop below
    // has to match.
    dib.dword(40)
        .dword(static_cast<std::uint32_t>(paper.width()))
        .dword(static_cast<std::uint32_t>(paper.height()))
        .word(1)
        .word(24)
        .dword(0)
        .dword(static_cast<std::uint32_t>(stride * paper.height()))
        .dword(0)
        .dword(0)
        .dword(0)
        .dword(0);
    // Filled with zeros, so the padding at the end of each row has a defined value.
    QByteArray pixels(stride * paper.height(), '\0');
    for (int y = 0; y < paper.height(); ++y) {
        // The last image line is written first. Only width * 3 bytes are copied, since the padding
        // of the target row is already there.
        const uchar* line = paper.constScanLine(paper.height() - 1 - y);
        std::copy(line, line + paper.width() * 3, pixels.data() + y * stride);
    }
    QByteArray out = dib.bytes();
    out.append(pixels);
    return out;
}

}  // namespace

QByteArray toWindows1252(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    // toUcs4() joins surrogate pairs, so a character outside the basic plane yields one '?' and
    // not two. Advances passed along with this text must be counted the same way.
    for (char32_t c : text.toUcs4()) out.append(windows1252(c));
    return out;
}

// Writes the state that later records rely on: the anisotropic mode makes the window extent count,
// and the baseline alignment gives the points of text() their meaning. Writing fillMode_ here puts
// the file in step with the member from the start.
Recorder::Recorder() {
    record(kSetMapMode, Params().word(kMapModeAnisotropic).bytes());
    record(kSetBkMode, Params().word(kBkModeTransparent).bytes());
    record(kSetTextAlign, Params().word(kTextAlignBaseline).bytes());
    record(kSetPolyFillMode, Params().word(static_cast<int>(fillMode_)).bytes());
}

void Recorder::record(std::uint16_t function, const QByteArray& params) {
    // The size counts the whole record in 16-bit words: two for the size itself, one for the
    // function, then the parameters. A map mode record with one parameter has 4 words.
    const auto words = static_cast<std::uint32_t>(3 + params.size() / 2);
    Params head;
    head.dword(words).word(function);
    body_.append(head.bytes());
    body_.append(params);
    // The metafile header needs the size of the largest record, so it is tracked as records are
    // added.
    maxRecordWords_ = std::max(maxRecordWords_, words);
    ++records_;
}

// The create record does not carry a slot number; whoever plays the file assigns it by the same
// lowest-free rule. usedSlots_ must therefore follow each create and delete exactly, or later
// selections would pick the wrong object.
int Recorder::createObject(std::uint16_t function, const QByteArray& params) {
    // A new object takes the lowest free slot of the object table.
    auto free = std::find(usedSlots_.begin(), usedSlots_.end(), false);
    const int slot = static_cast<int>(free - usedSlots_.begin());
    if (free == usedSlots_.end())
        usedSlots_.push_back(true);
    else
        *free = true;
    record(function, params);
    return slot;
}

void Recorder::replaceObject(int& slot, std::uint16_t function, const QByteArray& params) {
    // Select the new object before deleting the old one: a selected object is never deleted.
    const int created = createObject(function, params);
    // With pen in slot 0 and brush in slot 1, a second pen goes to slot 2 and then frees 0, which
    // the next object takes. As only three kinds are selected, the table never needs more than
    // four slots.
    record(kSelectObject, Params().word(created).bytes());
    // A slot of -1 means that no object of this kind has been created yet, so there is nothing to
    // delete.
    if (slot >= 0) {
        record(kDeleteObject, Params().word(slot).bytes());
        usedSlots_[slot] = false;
    }
    slot = created;
}

// Both records take the vertical value before the horizontal one.
void Recorder::setWindow(QPoint origin, QSize extent) {
    record(kSetWindowOrg, Params().word(origin.y()).word(origin.x()).bytes());
    record(kSetWindowExt, Params().word(extent.height()).word(extent.width()).bytes());
}

void Recorder::setTextColor(ColorRef color) {
    // The flag makes the first call write a record even for colour 0, which textColor_ already
    // holds at the start.
    if (textColorSet_ && color == textColor_) return;
    textColor_ = color;
    textColorSet_ = true;
    record(kSetTextColor, Params().dword(color).bytes());
}

void Recorder::setFillMode(FillMode mode) {
    // No separate flag is needed as for the text colour, because the constructor has already
    // recorded the initial mode.
    if (mode == fillMode_) return;
    fillMode_ = mode;
    record(kSetPolyFillMode, Params().word(static_cast<int>(mode)).bytes());
}

void Recorder::selectPen(const Pen& pen) {
    // The slot test lets the first pen through even when it equals the default-constructed pen_.
    // Brush and font follow the same pattern.
    if (penSlot_ >= 0 && pen == pen_) return;
    pen_ = pen;
    // The record stores the pen width as a point, of which only x is used; the zero after the
    // width is its y.
    replaceObject(penSlot_, kCreatePenIndirect,
                  Params().word(pen.style).word(pen.width).word(0).dword(pen.color).bytes());
}

void Recorder::selectBrush(const Brush& brush) {
    if (brushSlot_ >= 0 && brush == brush_) return;
    brush_ = brush;
    replaceObject(brushSlot_, kCreateBrushIndirect,
                  Params().word(brush.style).dword(brush.color).word(0).bytes());
}

void Recorder::selectFont(const Font& font) {
    if (fontSlot_ >= 0 && font == font_) return;
    font_ = font;
    // At most 31 bytes are kept, so the 32-byte field ends with at least one zero: "Arial" is
    // followed by 27 of them.
    QByteArray face = font.face.left(31);
    face.append(QByteArray(32 - face.size(), '\0'));
    Params p;
    // The zero is the character width, which leaves it to the font's own proportions. The angle is
    // written twice, for the line and for the characters, so that the letters turn with their
    // baseline.
    p.word(font.height)
        .word(0)
        .word(font.escapement)
        .word(font.escapement)
        .word(font.weight)
        .byte(font.italic)
        .byte(font.underline)
        .byte(font.strikeOut)
        .byte(kAnsiCharset)
        .byte(kOutTrueTypePrecision)
        .byte(0)
        .byte(0)
        .byte(font.pitchAndFamily)
        .raw(face);
    replaceObject(fontSlot_, kCreateFontIndirect, p.bytes());
}

void Recorder::polyline(const QVector<QPoint>& points) {
    if (points.size() < 2) return;
    Params p;
    p.word(static_cast<int>(points.size()));
    for (QPoint pt : points) p.point(pt);
    record(kPolyline, p.bytes());
}

void Recorder::polygon(const QVector<QPoint>& points) {
    // The outline need not repeat its first point, since a polygon is closed when played. Fewer
    // than three points enclose no area and write nothing.
    if (points.size() < 3) return;
    Params p;
    p.word(static_cast<int>(points.size()));
    for (QPoint pt : points) p.point(pt);
    record(kPolygon, p.bytes());
}

void Recorder::polyPolygon(const std::vector<QVector<QPoint>>& polygons) {
    // Holds pointers into the caller's vector to avoid copying the points; they are used only
    // during this call.
    std::vector<const QVector<QPoint>*> kept;
    for (const auto& poly : polygons)
        if (poly.size() >= 3) kept.push_back(&poly);
    if (kept.empty()) return;
    if (kept.size() == 1) return polygon(*kept.front());
    Params p;
    p.word(static_cast<int>(kept.size()));
    // All the counts come before all the points. A triangle and a square give 2, 3, 4 and then
    // seven points, 17 words in all.
    for (const auto* poly : kept) p.word(static_cast<int>(poly->size()));
    for (const auto* poly : kept)
        for (QPoint pt : *poly) p.point(pt);
    record(kPolyPolygon, p.bytes());
}

void Recorder::rectangle(const QRect& rect) {
    // GDI leaves out the right and bottom edges: one unit more keeps the rectangle's size.
    record(kRectangle, Params()
                           .word(rect.bottom() + 1)
                           .word(rect.right() + 1)
                           .word(rect.top())
                           .word(rect.left())
                           .bytes());
}

// Takes its bounds as rectangle() does: a rect with left 10 and width 5 has right() 14, and 15 is
// written.
void Recorder::ellipse(const QRect& rect) {
    record(kEllipse, Params()
                         .word(rect.bottom() + 1)
                         .word(rect.right() + 1)
                         .word(rect.top())
                         .word(rect.left())
                         .bytes());
}

void Recorder::text(QPoint baseline, const QByteArray& text, const QVector<std::int16_t>& dx) {
    if (text.isEmpty()) return;
    Params p;
    // The zero after the length is the options word; without options, no clipping rectangle
    // follows and the text comes next. raw() pads an odd text, so the advances start on a word
    // boundary.
    p.word(baseline.y()).word(baseline.x()).word(static_cast<int>(text.size())).word(0).raw(text);
    // Advances are written only when there is one for each byte. Otherwise they are left out and
    // the font's own widths apply.
    if (dx.size() == text.size())
        for (std::int16_t d : dx) p.word(d);
    record(kExtTextOut, p.bytes());
}

void Recorder::image(const QRect& dest, const QImage& picture) {
    if (picture.isNull() || dest.isEmpty()) return;
    Params p;
    // The source is the whole picture from 0, 0, and its size comes before the target's. As
    // elsewhere, height precedes width and top precedes left.
    p.dword(kSrcCopy)
        .word(0)  // DIB_RGB_COLORS
        .word(picture.height())
        .word(picture.width())
        .word(0)
        .word(0)
        .word(dest.height())
        .word(dest.width())
        .word(dest.top())
        .word(dest.left())
        .raw(deviceIndependentBitmap(picture));
    record(kStretchDib, p.bytes());
}

// Assembles the file from the records so far without changing the recorder, so it can be called
// again after more drawing.
QByteArray Recorder::metafile(const QRect& bounds, int unitsPerInch) const {
    Params placeable;
    placeable.dword(kPlaceableKey)
        .word(0)
        .word(bounds.left())
        .word(bounds.top())
        .word(bounds.left() + bounds.width())
        .word(bounds.top() + bounds.height())
        .word(unitsPerInch)
        .dword(0);
    // XOR of the ten words before it, so it has to be computed before it is appended. The uchar
    // casts keep bytes from 0x80 up from spreading their sign into the upper byte.
    std::uint16_t checksum = 0;
    const QByteArray& head = placeable.bytes();
    for (int i = 0; i < head.size(); i += 2)
        checksum ^= static_cast<std::uint16_t>(static_cast<uchar>(head[i]) |
                                               (static_cast<uchar>(head[i + 1]) << 8));
    placeable.word(checksum);

    constexpr std::uint32_t kHeaderWords = 9;
    constexpr std::uint32_t kEofWords = 3;
    // Counts from the metafile header on, without the placeable header. A new recorder holds four
    // records of 4 words each, which gives 9 + 16 + 3 = 28.
    const auto totalWords = static_cast<std::uint32_t>(kHeaderWords + body_.size() / 2 + kEofWords);
    Params header;
    header
        .word(1)  // a metafile in a file of its own
        .word(kHeaderWords)
        .word(0x0300)
        .dword(totalWords)
        .word(static_cast<int>(usedSlots_.size()))
        .dword(maxRecordWords_)
        .word(0);

    QByteArray out = placeable.bytes();
    out.append(header.bytes());
    out.append(body_);
    Params eof;
    eof.dword(kEofWords).word(kEof);
    out.append(eof.bytes());
    return out;
}

}  // namespace norva::wmf
