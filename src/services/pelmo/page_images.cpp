// Page images numbered after a stem, and their list file.
#include "services/pelmo/page_images.h"

#include <QFile>
#include <QSaveFile>

namespace pelmo {

// Copies report pages to numbered files and writes a list naming them, which readPageList turns
// back into file names. copyPageImages writes the images first and the list last, so a list is
// written only once its images are in place.
const QString kPageListHeader =
    QStringLiteral("#REPORT,AT(250,938,7927,8792),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(,,,208)");

// Page 7 ends in 007.wmf and page 1000 in 1000.wmf.
QString pageImageName(const QString& stem, int number) {
    return stem + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) +
           QStringLiteral(".wmf");
}

namespace {

// QSaveFile replaces the target only on commit, so a failed write leaves an existing file as it
// was. `error` must not be null.
bool writeFile(const QString& name, const QByteArray& bytes, QString* error) {
    QSaveFile file(name);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

}  // namespace

PageImages copyPageImages(const QStringList& pageFiles, const QString& stem) {
    PageImages result;
    for (const QString& page : pageFiles) {
        QFile source(page);
        if (!source.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = source.readAll();
        if (bytes.isEmpty()) continue;
        // Numbered by the copies made so far, so skipped pages leave no gap: if the second of
        // three is empty, the third becomes 002.
        const QString image = pageImageName(stem, static_cast<int>(result.images.size()) + 1);
        QString why;
        if (!writeFile(image, bytes, &why)) {
            result.error =
                QStringLiteral("No se pudo escribir la imagen de página %1: %2").arg(image, why);
            // Empties the result only; images already written stay on disk.
            result.images.clear();
            return result;
        }
        result.images << image;
    }
    // No page copied is not an error: ok() is true, so callers should look at `images` or
    // `listFile`.
    if (result.images.isEmpty()) return result;

    QByteArray list = kPageListHeader.toUtf8() + "\r\n";
    for (const QString& image : result.images) list += image.toUtf8() + "\r\n";
    const QString listFile = stem + QStringLiteral(".wsy");
    QString why;
    if (!writeFile(listFile, list, &why)) {
        result.error =
            QStringLiteral("No se pudo escribir la lista de páginas %1: %2").arg(listFile, why);
        // Here `images` still names the copies, while `listFile` stays empty.
        return result;
    }
    result.listFile = listFile;
    return result;
}

QStringList readPageList(const QString& listFile, QString* error) {
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se pudo leer la lista de páginas %1: %2")
                         .arg(listFile, file.errorString());
        return {};
    }
    QStringList images;
    bool first = true;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Only the first line can be the header; a later name starting with '#' is kept.
        if (first) {
            first = false;
            if (line.startsWith(QLatin1Char('#'))) continue;
        }
        if (!line.trimmed().isEmpty()) images << line;
    }
    return images;
}

}  // namespace pelmo
