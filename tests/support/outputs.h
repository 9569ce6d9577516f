// Test support for the report outputs: an SMTP sink on loopback that a test starts and stops,
// what libwmf (wmf2svg) draws from a metafile, and an export read back by a reader of its kind.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <vector>

namespace testsupport {

/// A python aiosmtpd server on 127.0.0.1 (smtp_sink.py) that writes each message it gets as
/// JSON; stopped when the object goes. Options: --user U --password P (a login is required),
/// --refuse DOMAIN (its recipients are refused).
class SmtpSink {
public:
    explicit SmtpSink(const QStringList& options = {});
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;
    int port() const { return port_; }
    /// The messages received so far: envelope, login, headers, body, attachments (filename,
    /// content_type, size, sha256).
    std::vector<QJsonObject> messages() const;
    /// How many messages a --silent or --hang-up sink took whole without answering them.
    int taken() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

/// Writes the mail settings of the configuration file `ini` (a Norva.INI): the sink on
/// 127.0.0.1 as the server, without a login or encryption, and the sender
/// compras@distriandina.co.
void writeMailSettings(const QString& ini, const SmtpSink& sink);

/// A glyph run that wmf2svg drew: its text and baseline position in the picture's units.
struct SvgGlyph {
    double x, y;
    QString text;
};

/// What wmf2svg drew from a metafile.
struct Svg {
    double width = 0, height = 0;
    QString source;
    std::vector<SvgGlyph> glyphs;
    /// The texts on each baseline (tenths of a unit), glyphs joined in reading order.
    std::map<int, QString> lines;
    /// Whether a line holds the text; its baseline and the x of its first glyph.
    bool hasLine(const QString& needle, double* y = nullptr, double* x = nullptr) const;
    /// Every line, top to bottom.
    QStringList allLines() const;
};

/// Runs wmf2svg on the file and reads what it drew. libwmf writes the metafile's text bytes
/// as they stand (Windows-1252), so the picture is read as Latin-1.
Svg renderWithLibwmf(const QString& wmf);

/// The SHA-256 of a file's bytes, in hex, as the sink gives it for each attachment.
QByteArray sha256(const QString& file);

/// Reads an export back (read_export.py): FORMAT html, excel, word, ascii or xml; gives
/// {"title", "headings", "rows", ...}.
QJsonObject readExport(const QString& format, const QString& file,
                       const QString& separator = QStringLiteral(";"));

}  // namespace testsupport
