// The order report's export file: one comma-separated line per record, UTF-8 with CRLF line
// ends; a field that holds a comma, a double quote or a line break is quoted as CSV does.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/core/output_file.h"

namespace norva::printing {

/// A number through its picture ("@n10.2"); one too wide for the picture, which would show as
/// '#' over the whole width, is shown in full in the same picture made as wide as it needs.
QString fitNumber(double value, const QString& picture);

/// The heading line of the export file: the 39 names of the item line's fields.
QString exportHeading();

/// One line of fields as the file holds it (without its line end): fields joined by ",", a field
/// with ",", '"', CR or LF in double quotes with its quotes doubled; cut at 5000 characters, the
/// width of the file's one field.
QString exportLine(const QStringList& fields);

/// The export file, written whole or not at all: its lines go to a temporary beside it, which
/// takes the file's name only when close() finds everything written.
class OrderExportFile {
public:
    /// Starts the file; false with `error` filled (the message) when the name is refused or
    /// the file cannot be written. The file of that name stays as it was until close().
    bool create(const QString& fileName, QString* error);
    bool isOpen() const { return file_.isOpen(); }
    void writeHeading();
    void write(const QStringList& fields);
    /// Puts the complete file in place; false with `error` filled (the message) when something
    /// could not be written, and the earlier file of the name then stays as it was.
    bool close(QString* error = nullptr);
    /// Drops what was written: the file of the name stays as it was.
    void discard() { file_.discard(); }
    QString fileName() const { return file_.fileName(); }

private:
    void writeText(const QString& line);
    OutputFile file_;
};

}  // namespace norva::printing
