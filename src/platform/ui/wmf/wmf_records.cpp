// Metafile records and headers in the file's layout.
#include "platform/ui/wmf/wmf_records.h"

#include <QPainter>
#include <algorithm>
#include <limits>

namespace norva::wmf {

namespace {

// Record functions.
constexpr std::uint16_t kEof = 0x0000;
constexpr std::uint16_t kSaveDc = 0x001E;
constexpr std::uint16_t kRestoreDc = 0x0127;
constexpr std::uint16_t kIntersectClipRect = 0x0416;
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

// With this mode the window set by setWindow() can be stretched to whatever area the reader gives
// it, with separate scales for x and y.
constexpr std::uint16_t kMapModeAnisotropic = 8;
// Leaves the background showing between letters and in the gaps of dashed lines.
constexpr std::uint16_t kBkModeTransparent = 1;
// Makes the y of a text record the baseline, which is also what Qt passes to drawTextItem().
constexpr std::uint16_t kTextAlignBaseline = 24;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint8_t kOutTrueTypePrecision = 4;

/// Little-endian parameter words of one record.
class Params {
public:
    // Keeps the low 16 bits, so signed and unsigned values share one path: -16 is stored as
    // 0xFFF0, in the bytes F0 FF.
    Params& word(int value) {
        const auto v = static_cast<std::uint16_t>(value);
        bytes_.append(static_cast<char>(v & 0xFF));
        bytes_.append(static_cast<char>(v >> 8));
        return *this;
    }
    // The low word goes first: 0x00CC0020 is stored as 20 00 CC 00.
    Params& dword(std::uint32_t value) {
        word(static_cast<int>(value & 0xFFFF));
        return word(static_cast<int>(value >> 16));
    }
    // Adds no padding. Callers write bytes in even numbers, because record() counts its size in
    // whole words.
    Params& byte(int value) {
        bytes_.append(static_cast<char>(value));
        return *this;
    }
    /// Raw bytes, padded to a whole word.
    Params& raw(const QByteArray& data) {
        bytes_.append(data);
        if (bytes_.size() % 2) bytes_.append('\0');
        return *this;
    }
    // Points are stored x first, whereas rectangles, text positions and the window are written
    // with y first.
    Params& point(QPoint p) { return word(p.x()).word(p.y()); }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

/// The upper halves (0x80-0xFF) of the code pages, in CodePage order (0 where a code page has
/// no character); the lower half of each is ASCII.
constexpr char16_t kUpperHalves[4][128] = {
    {
        0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178, 0x00A0,
        0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
        0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1,
        0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
        0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
        0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2,
        0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED,
        0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8,
        0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
    },
    {
        0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160,
        0x2039, 0x015A, 0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0,
        0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6,
        0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1,
        0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A,
        0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
        0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2,
        0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED,
        0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159,
        0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
    },
    {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411,
        0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
        0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
        0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432,
        0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D,
        0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448,
        0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    },
    {
        0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0000,
        0x2039, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x0000, 0x2122, 0x0000, 0x203A, 0x0000, 0x0000, 0x0000, 0x0000, 0x00A0,
        0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x0000, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x2015, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6,
        0x00B7, 0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F, 0x0390, 0x0391,
        0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397, 0x0398, 0x0399, 0x039A, 0x039B, 0x039C,
        0x039D, 0x039E, 0x039F, 0x03A0, 0x03A1, 0x0000, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7,
        0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF, 0x03B0, 0x03B1, 0x03B2,
        0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7, 0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD,
        0x03BE, 0x03BF, 0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8,
        0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0x0000,
    }};

/// The byte of a character in a code page, or nothing when it has none.
std::optional<char> encodeIn(CodePage page, char32_t c) {
    // These bytes are the same in all four code pages, so plain letters, digits and spaces fit
    // whichever page is tried.
    if (c < 0x80) return static_cast<char>(c);
    // The enum value is the row index, so the order of CodePage and of the table have to change
    // together. The same character can have different bytes: the euro sign is 0x80 in Windows-1252
    // and 0x88 in Windows-1251.
    const char16_t* upper = kUpperHalves[static_cast<int>(page)];
    for (int i = 0; i < 128; ++i)
        if (upper[i] != 0 && upper[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

// The order of preference: the first page that holds the text is used, so text that fits
// Windows-1252 stays there.
constexpr CodePage kCodePages[] = {CodePage::Windows1252, CodePage::Windows1250,
                                   CodePage::Windows1251, CodePage::Windows1253};

/// The image as a bottom-up 24-bit device-independent bitmap (header and pixels).
QByteArray deviceIndependentBitmap(const QImage& picture) {
    // The bitmap stores pixels as blue, green, red, which this format already has in memory. It
    // has no alpha, so the picture is painted over white and transparent parts come out as paper.
    QImage paper(picture.size(), QImage::Format_BGR888);
    paper.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels of `paper` are read.
        QPainter painter(&paper);
        painter.drawImage(0, 0, picture);
    }
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in
    // 16.
    const int stride = (paper.width() * 3 + 3) & ~3;
    Params dib;
    // The 40-byte header: its size, width, height, one plane, 24 bits per pixel, no compression,
    // then the size of the pixel data. A positive height says that the rows run from bottom to
    // top.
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
    // Filled with zeros first, since the loop copies just the pixel bytes and leaves the padding
    // as it is.
    QByteArray pixels(stride * paper.height(), '\0');
    for (int y = 0; y < paper.height(); ++y) {
        const uchar* line = paper.constScanLine(paper.height() - 1 - y);
        std::copy(line, line + paper.width() * 3, pixels.data() + y * stride);
    }
    QByteArray out = dib.bytes();
    out.append(pixels);
    return out;
}

}  // namespace

// A character outside the code page becomes one question mark, even if it takes two UTF-16 units,
// so the result has one byte per character. The paint engine uses this for font face names.
QByteArray toWindows1252(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) out.append(encodeIn(CodePage::Windows1252, c).value_or('?'));
    return out;
}

// The font charset numbers of Windows: 238 for Central European, 204 for Cyrillic, 161 for Greek
// and 0 for Western. A reader needs them to know which letters the bytes of a text record mean.
std::uint8_t charsetOf(CodePage page) {
    switch (page) {
        case CodePage::Windows1250:
            return 238;
        case CodePage::Windows1251:
            return 204;
        case CodePage::Windows1253:
            return 161;
        default:
            return 0;
    }
}

// Splits text into runs that follow one another without gaps, with one byte per character. `first`
// counts characters rather than UTF-16 units, so the caller can use it to index its own list of
// characters. Empty text gives no runs.
std::vector<TextRun> encodeText(QStringView text) {
    const QList<uint> characters = text.toUcs4();
    std::vector<TextRun> runs;
    if (characters.isEmpty()) return runs;
    // One code page for the whole text where one holds it.
    for (CodePage page : kCodePages) {
        QByteArray bytes;
        bytes.reserve(characters.size());
        for (uint c : characters) {
            const std::optional<char> b = encodeIn(page, c);
            if (!b) break;
            bytes.append(*b);
        }
        // The loop above stops at the first character the page lacks, so equal lengths mean that
        // everything fitted.
        if (bytes.size() == characters.size()) return {TextRun{page, 0, bytes}};
    }
    // No single page holds the text. The current run goes on for as long as its page has the
    // character, so spaces and digits don't split it: "Ж α" gives a Windows-1251 run with the
    // letter and the space, then a Windows-1253 run with `first` 2.
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        std::optional<char> b;
        if (!runs.empty()) b = encodeIn(runs.back().page, c);
        if (!b) {
            for (CodePage page : kCodePages) {
                if ((b = encodeIn(page, c))) {
                    runs.push_back({page, i, {}});
                    break;
                }
            }
        }
        // Reached with no run when the very first character is in none of the pages. A later
        // unknown character joins the run before it; both are written as a question mark.
        if (runs.empty()) runs.push_back({CodePage::Windows1252, i, {}});
        runs.back().bytes.append(b.value_or('?'));
    }
    return runs;
}

// Writes the modes the other methods rely on before anything else, so they are in force outside
// any saved state. Recording fillMode_ here makes the member and the file agree from the start,
// which lets setFillMode() skip equal values.
Recorder::Recorder() {
    record(kSetMapMode, Params().word(kMapModeAnisotropic).bytes());
    record(kSetBkMode, Params().word(kBkModeTransparent).bytes());
    record(kSetTextAlign, Params().word(kTextAlignBaseline).bytes());
    record(kSetPolyFillMode, Params().word(static_cast<int>(fillMode_)).bytes());
}

// A record is its size in words, its function and its parameters; the size includes the three
// words of the head, so a rectangle with four parameters counts 7. The parameters need an even
// number of bytes. The largest size is kept for the file's header.
void Recorder::record(std::uint16_t function, const QByteArray& params) {
    const auto words = static_cast<std::uint32_t>(3 + params.size() / 2);
    Params head;
    head.dword(words).word(function);
    body_.append(head.bytes());
    body_.append(params);
    maxRecordWords_ = std::max(maxRecordWords_, words);
    ++records_;
}

int Recorder::createObject(std::uint16_t function, const QByteArray& params) {
    // A new object takes the lowest free slot of the object table.
    auto free = std::find(usedSlots_.begin(), usedSlots_.end(), false);
    // The slot number isn't written with the record: a reader numbers objects by the same rule, so
    // this table has to mirror the reader's exactly. With 0 to 2 in use and 1 deleted, the next
    // object is 1 on both sides.
    const int slot = static_cast<int>(free - usedSlots_.begin());
    if (free == usedSlots_.end())
        usedSlots_.push_back(true);
    else
        *free = true;
    record(function, params);
    return slot;
}

// Frees the slot for the next object. The object mustn't be selected at this point, which
// replaceObject() and setClip() see to by selecting another or restoring first.
void Recorder::deleteObject(int slot) {
    record(kDeleteObject, Params().word(slot).bytes());
    usedSlots_[static_cast<size_t>(slot)] = false;
}

// `slot` is the caller's pen, brush or font member and is updated to the new object. A negative
// value means that none has been selected yet, so there is nothing to delete.
void Recorder::replaceObject(int& slot, std::uint16_t function, const QByteArray& params) {
    // Select the new object before deleting the old one: a selected object is never deleted.
    const int created = createObject(function, params);
    record(kSelectObject, Params().word(created).bytes());
    if (slot >= 0) {
        // An object the saved state holds stays until that state is restored.
        const bool heldBySaved = saved_ && (slot == saved_->penSlot || slot == saved_->brushSlot ||
                                            slot == saved_->fontSlot);
        if (!heldBySaved) {
            deleteObject(slot);
            // Removed from the list as well, or setClip() would delete the slot a second time,
            // perhaps when it already holds another object.
            std::erase(createdSinceSave_, slot);
        }
    }
    slot = created;
    // Objects made while a state is saved are noted, because restoring it drops them from
    // selection and setClip() has to delete them.
    if (saved_) createdSinceSave_.push_back(created);
}

// Filled by position, so the order here has to follow the members of Selection. It is the snapshot
// that setClip() takes together with the saved state in the file.
Recorder::Selection Recorder::selection() const {
    return {penSlot_, brushSlot_, fontSlot_,     pen_,     brush_,
            font_,    textColor_, textColorSet_, fillMode_};
}

// A clip record can only narrow the clip, so a new one is reached by going back to the unclipped
// state and narrowing again. Changing from one rectangle to another writes a restore, the
// deletions, a save and the new clip; no more than one state is saved at a time.
void Recorder::setClip(const std::optional<QRect>& clip) {
    if (clip == clip_) return;
    if (saved_) {
        // Back to the state saved before the clip: its objects are selected again, and those
        // made since are selected nowhere.
        record(kRestoreDc, Params().word(-1).bytes());
        // Done after the restore, because until then some of these objects may still be selected.
        for (int slot : createdSinceSave_) deleteObject(slot);
        createdSinceSave_.clear();
        // The reader's selection went back with the restore, so the members have to follow.
        // Otherwise selectPen() and the others would take a pen for selected that no longer is,
        // and skip its record. A slot that was negative at the save becomes negative again.
        penSlot_ = saved_->penSlot;
        brushSlot_ = saved_->brushSlot;
        fontSlot_ = saved_->fontSlot;
        pen_ = saved_->pen;
        brush_ = saved_->brush;
        font_ = saved_->font;
        textColor_ = saved_->textColor;
        textColorSet_ = saved_->textColorSet;
        fillMode_ = saved_->fillMode;
        saved_.reset();
    }
    clip_ = clip;
    if (!clip) return;
    // Saved before the clip is narrowed, so that restoring it removes the clip. The snapshot is
    // taken at the same point to describe exactly what the file saved.
    record(kSaveDc, QByteArray());
    saved_ = selection();
    // Like a rectangle's, the clip's right and bottom edges lie outside it.
    record(kIntersectClipRect, Params()
                                   .word(clip->bottom() + 1)
                                   .word(clip->right() + 1)
                                   .word(clip->top())
                                   .word(clip->left())
                                   .bytes());
}

// Sets the logical rectangle that the recorded coordinates refer to. Both records take the
// vertical value first.
void Recorder::setWindow(QPoint origin, QSize extent) {
    record(kSetWindowOrg, Params().word(origin.y()).word(origin.x()).bytes());
    record(kSetWindowExt, Params().word(extent.height()).word(extent.width()).bytes());
}

void Recorder::setTextColor(ColorRef color) {
    // The flag makes sure the first color is written even when it equals the member's initial
    // value, since the constructor records no text color.
    if (textColorSet_ && color == textColor_) return;
    textColor_ = color;
    textColorSet_ = true;
    record(kSetTextColor, Params().dword(color).bytes());
}

void Recorder::setFillMode(FillMode mode) {
    // Needs no such flag, because the constructor has already recorded the initial mode.
    if (mode == fillMode_) return;
    fillMode_ = mode;
    record(kSetPolyFillMode, Params().word(static_cast<int>(mode)).bytes());
}

// An equal pen writes nothing, which keeps runs of similar shapes short. The slot is tested too,
// since before the first selection pen_ describes no object in the file.
void Recorder::selectPen(const Pen& pen) {
    if (penSlot_ >= 0 && pen == pen_) return;
    pen_ = pen;
    // The width is stored as a point whose y isn't used, hence the zero after it.
    replaceObject(penSlot_, kCreatePenIndirect,
                  Params().word(pen.style).word(pen.width).word(0).dword(pen.color).bytes());
}

void Recorder::selectBrush(const Brush& brush) {
    if (brushSlot_ >= 0 && brush == brush_) return;
    brush_ = brush;
    // The last word is the hatch, which solid and hollow brushes ignore.
    replaceObject(brushSlot_, kCreateBrushIndirect,
                  Params().word(brush.style).dword(brush.color).word(0).bytes());
}

void Recorder::selectFont(const Font& font) {
    if (fontSlot_ >= 0 && font == font_) return;
    font_ = font;
    // The name fills a field of 32 bytes and ends with at least one zero, so it is cut at 31:
    // "Arial" gets 27 zeros after it.
    QByteArray face = font.face.left(31);
    face.append(QByteArray(32 - face.size(), '\0'));
    Params p;
    // A width of 0 lets the reader choose one that suits the height. The angle is written twice,
    // for the line of text and for the letters, so the letters turn with their baseline. The eight
    // single bytes make four whole words.
    p.word(font.height)
        .word(0)
        .word(font.escapement)
        .word(font.escapement)
        .word(font.weight)
        .byte(font.italic)
        .byte(font.underline)
        .byte(font.strikeOut)
        .byte(font.charset)
        .byte(kOutTrueTypePrecision)
        .byte(0)
        .byte(0)
        .byte(font.pitchAndFamily)
        .raw(face);
    replaceObject(fontSlot_, kCreateFontIndirect, p.bytes());
}

// The number of points comes first, then the points. Fewer than two make no line and are skipped.
void Recorder::polyline(const QVector<QPoint>& points) {
    if (points.size() < 2) return;
    Params p;
    p.word(static_cast<int>(points.size()));
    for (QPoint pt : points) p.point(pt);
    record(kPolyline, p.bytes());
}

// The reader joins the last point to the first, so the outline needn't be closed. Fewer than three
// points enclose nothing and are skipped.
void Recorder::polygon(const QVector<QPoint>& points) {
    if (points.size() < 3) return;
    Params p;
    p.word(static_cast<int>(points.size()));
    for (QPoint pt : points) p.point(pt);
    record(kPolygon, p.bytes());
}

void Recorder::polyPolygon(const std::vector<QVector<QPoint>>& polygons) {
    // Holds pointers into the argument to avoid copying the points; they are used only within this
    // call.
    std::vector<const QVector<QPoint>*> kept;
    for (const auto& poly : polygons)
        if (poly.size() >= 3) kept.push_back(&poly);
    if (kept.empty()) return;
    if (kept.size() == 1) return polygon(*kept.front());
    Params p;
    p.word(static_cast<int>(kept.size()));
    // The counts of all the polygons come before any points, hence two loops. A triangle and a
    // square are written as 2, 3, 4 and then seven points.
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

// Takes the same edges as rectangle(). right() of a QRect is its last unit inside, so a left of 10
// and a width of 20 give 29, and 30 is written.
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
    // The count is the text's own length, without the byte that pads an odd length. The zero after
    // it means no options, so no rectangle follows and the text comes next.
    p.word(baseline.y()).word(baseline.x()).word(static_cast<int>(text.size())).word(0).raw(text);
    // The advances are written only if there is one for each byte; without them the reader spaces
    // the letters by its own font. "abc" with advances takes 4 words, 2 for the padded text and 3
    // for the advances, 12 in all with the record's head.
    if (dx.size() == text.size())
        for (std::int16_t d : dx) p.word(d);
    record(kExtTextOut, p.bytes());
}

void Recorder::image(const QRect& dest, const QImage& picture) {
    if (picture.isNull() || dest.isEmpty()) return;
    Params p;
    // The source starts at 0, 0 and spans the whole picture, and the reader stretches it to the
    // target. Heights come before widths, and the target is given by its size and not by its far
    // edges.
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

// Puts the placeable header, the standard header, the recorded body and the end record together.
// Nothing in the recorder changes, so it can be called again after more drawing.
QByteArray Recorder::metafile(const QRect& bounds, int unitsPerInch) const {
    Params placeable;
    // These fields tell a reader where the picture lies and how large a unit is. The right and
    // bottom edges are left plus width and top plus height, one past what right() and bottom()
    // would give.
    placeable.dword(kPlaceableKey)
        .word(0)
        .word(bounds.left())
        .word(bounds.top())
        .word(bounds.left() + bounds.width())
        .word(bounds.top() + bounds.height())
        .word(unitsPerInch)
        .dword(0);
    // The checksum is the exclusive or of the ten words before it, so it is worked out before
    // being added as the eleventh.
    std::uint16_t checksum = 0;
    const QByteArray& head = placeable.bytes();
    for (int i = 0; i < head.size(); i += 2)
        checksum ^= static_cast<std::uint16_t>(static_cast<uchar>(head[i]) |
                                               (static_cast<uchar>(head[i + 1]) << 8));
    placeable.word(checksum);

    constexpr std::uint32_t kHeaderWords = 9;
    constexpr std::uint32_t kEofWords = 3;
    // Counts the standard header, body and end record, but not the placeable header in front. A
    // recorder with just the constructor's four records of 4 words gives 9 + 16 + 3 = 28.
    const auto totalWords = static_cast<std::uint32_t>(kHeaderWords + body_.size() / 2 + kEofWords);
    Params header;
    // The number of slots tells the reader how large an object table to set up. Slots are reused
    // and the list doesn't shrink, so its size is the most objects that existed at one time.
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
    // The end record is added to the output and not to body_, so that recording can go on. It is
    // three words long and has no parameters.
    Params eof;
    eof.dword(kEofWords).word(kEof);
    out.append(eof.bytes());
    return out;
}

}  // namespace norva::wmf
