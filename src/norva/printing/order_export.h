// The order report's export file: one comma-separated line per record, UTF-8 with CRLF line
// ends; a field that holds a comma, a double quote or a line break is quoted as CSV does.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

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

class OrderExportFile {
public:
    /// Makes the file new and empty; false with `error` filled when it cannot be written.
    bool create(const QString& fileName, QString* error);
    bool isOpen() const { return file_.isOpen(); }
    void writeHeading();
    void write(const QStringList& fields);
    /// Closes the file; false with `error` filled when something could not be written.
    bool close(QString* error = nullptr);
    QString fileName() const { return file_.fileName(); }

private:
    void writeText(const QString& line);
    QFile file_;
};

}  // namespace norva::printing
