// The SMTP sink, the libwmf rendering and the export readers of the output tests.
#include "support/outputs.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

namespace testsupport {

// Runs outside programs for the output tests and turns what they produce into values a test can
// check. The mail sink lives as long as its object: the constructor returns after reading its
// port, and the messages are read later from numbered files in a temporary directory. Rendering
// and export reading each start a tool, wait for it and parse its result. Failed checks here are
// recorded without stopping, so a caller may still get an empty or partial result.
SmtpSink::SmtpSink(const QStringList& options) {
    EXPECT_TRUE(dir_.isValid());
    process_.start(
        QStringLiteral(NORVA_SYSTEM_PYTHON),
        QStringList{QStringLiteral(NORVA_TEST_SUPPORT_DIR "/smtp_sink.py"), dir_.path()} + options);
    EXPECT_TRUE(process_.waitForStarted(10000)) << "the SMTP sink did not start";
    QByteArray out;
    // The line may arrive in pieces, so output is gathered up to the newline; "PORT 2525" then
    // gives 2525. The wait also ends when the sink exits, which leaves port_ at 0.
    while (!out.contains('\n') && process_.waitForReadyRead(15000))
        out += process_.readAllStandardOutput();
    if (out.startsWith("PORT ")) port_ = out.mid(5).trimmed().toInt();
    EXPECT_GT(port_, 0) << "the SMTP sink gave no port: "
                        << process_.readAllStandardError().toStdString();
}

SmtpSink::~SmtpSink() {
    // Closing the channel gives the sink end-of-file on its input; one still running after ten
    // seconds is killed. The process has to end before dir_, which it writes to, is removed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::vector<QJsonObject> SmtpSink::messages() const {
    std::vector<QJsonObject> out;
    // Files count from 1 without gaps, so the first that cannot be opened ends the list. Nothing
    // waits here for a message still on its way.
    for (int n = 1;; ++n) {
        QFile file(QDir(dir_.path()).filePath(QStringLiteral("%1.json").arg(n)));
        if (!file.open(QIODevice::ReadOnly)) break;
        out.push_back(QJsonDocument::fromJson(file.readAll()).object());
    }
    return out;
}

int SmtpSink::taken() const {
    int n = 0;
    while (QFileInfo::exists(QDir(dir_.path()).filePath(QStringLiteral("%1.taken").arg(n + 1))))
        ++n;
    return n;
}

bool Svg::hasLine(const QString& needle, double* y, double* x) const {
    // The map runs from the smallest baseline down the page, so the topmost line holding the text
    // wins. Key 1234 gives y 123.4.
    for (const auto& [baseline, text] : lines) {
        const int at = text.indexOf(needle);
        if (at < 0) continue;
        if (y) *y = baseline / 10.0;
        if (x) {
            std::vector<SvgGlyph> on;
            // Must round as renderWithLibwmf does for its keys, or the glyphs of this line would
            // not be found.
            for (const SvgGlyph& g : glyphs)
                if (qRound(g.y * 10) == baseline) on.push_back(g);
            std::sort(on.begin(), on.end(), [](auto& a, auto& b) { return a.x < b.x; });
            int chars = 0;
            // Turns the text position into a glyph run by counting characters: with runs "Total"
            // and ": 5", a needle found at 5 passes the first run and takes the x of the second.
            for (const SvgGlyph& g : on) {
                if (chars >= at) {
                    *x = g.x;
                    break;
                }
                chars += static_cast<int>(g.text.size());
            }
        }
        return true;
    }
    return false;
}

QStringList Svg::allLines() const {
    QStringList out;
    for (const auto& [baseline, text] : lines) out << text;
    return out;
}

Svg renderWithLibwmf(const QString& wmf) {
    Svg svg;
    const QString out = wmf + QStringLiteral(".svg");
    QProcess tool;
    tool.start(QStringLiteral(NORVA_WMF2SVG), {QStringLiteral("-o"), out, wmf});
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QFile file(out);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "wmf2svg wrote nothing";
    svg.source = QString::fromLatin1(file.readAll());
    static const QRegularExpression size(
        QStringLiteral("<svg width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    const auto m = size.match(svg.source);
    EXPECT_TRUE(m.hasMatch());
    svg.width = m.captured(1).toDouble();
    svg.height = m.captured(2).toDouble();
    // Captures the last two numbers of the matrix, the x and y shift, and the text as it stands in
    // the markup, with entities undecoded. The dot option lets a text span line breaks.
    static const QRegularExpression text(
        QStringLiteral(
            "<text[^>]*matrix\\(\\S+ \\S+ \\S+ \\S+ ([-0-9.]+) ([-0-9.]+)\\)\"\\s*>(.*?)</text>"),
        QRegularExpression::DotMatchesEverythingOption);
    for (auto it = text.globalMatch(svg.source); it.hasNext();) {
        const auto t = it.next();
        svg.glyphs.push_back({t.captured(1).toDouble(), t.captured(2).toDouble(), t.captured(3)});
    }
    std::map<int, std::vector<SvgGlyph>> byLine;
    // Tenths of a unit absorb small differences: y 99.96 and 100.04 both give key 1000, while
    // 100.06 gives 1001 and starts another line.
    for (const SvgGlyph& g : svg.glyphs) byLine[qRound(g.y * 10)].push_back(g);
    for (auto& [y, glyphs] : byLine) {
        // Runs are joined by x because the order of drawing need not be the order of reading.
        std::sort(glyphs.begin(), glyphs.end(), [](auto& a, auto& b) { return a.x < b.x; });
        QString line;
        for (const SvgGlyph& g : glyphs) line += g.text;
        svg.lines[y] = line;
    }
    return svg;
}

QJsonObject readExport(const QString& format, const QString& file, const QString& separator) {
    QProcess reader;
    reader.start(
        QStringLiteral(NORVA_SYSTEM_PYTHON),
        {QStringLiteral(NORVA_TEST_SUPPORT_DIR "/read_export.py"), format, file, separator});
    EXPECT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reader.readAllStandardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// The hex digits are lower case, which matters when comparing with a digest from elsewhere.
QByteArray sha256(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

void writeMailSettings(const QString& ini, const SmtpSink& sink) {
    QSettings settings(ini, QSettings::IniFormat);
    settings.setValue("Correo/Servidor", "127.0.0.1");
    settings.setValue("Correo/Puerto", sink.port());
    settings.setValue("Correo/Remitente", "compras@distriandina.co");
    settings.setValue("Correo/Seguridad", "ninguna");
    // Writes the file now, so that a program started next reads these values.
    settings.sync();
}

}  // namespace testsupport
