// Page images numbered after a stem, and their list file.
#include "services/pelmo/page_images.h"

#include <QFile>
#include <memory>
#include <vector>

#include "platform/core/output_file.h"

namespace pelmo {

const QString kPageListHeader =
    QStringLiteral("#REPORT,AT(250,938,7927,8792),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(,,,208)");

QString pageImageName(const QString& stem, int number) {
    // Only "%1" passes through arg(), so a percent sign in the stem stays as it is. Stem "rep" and
    // number 7 give rep007.wmf, and 1000 gives rep1000.wmf.
    return stem + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) +
           QStringLiteral(".wmf");
}

PageImages copyPageImages(const QStringList& pageFiles, const QString& stem) {
    PageImages result;
    auto failed = [&result](const QString& why) {
        result.error = why;
        result.images.clear();
        result.listFile.clear();
        return result;
    };
    // Every image and the list are written complete before any of them takes its name.
    std::vector<std::unique_ptr<norva::OutputFile>> outputs;
    QStringList images;
    for (const QString& page : pageFiles) {
        QFile source(page);
        if (!source.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = source.readAll();
        if (bytes.isEmpty()) continue;
        // Numbered by the images taken so far and not by the page's position, so a skipped page
        // leaves no gap: with the second of three pages empty, the third becomes 002. The clean-up
        // at the end, which stops at the first number it cannot remove, relies on this.
        const QString image = pageImageName(stem, static_cast<int>(images.size()) + 1);
        auto output = std::make_unique<norva::OutputFile>(image);
        if (!output->open() || !output->write(bytes) || !output->finish())
            return failed(output->error());
        images << image;
        outputs.push_back(std::move(output));
    }
    // With nothing copied, ok() is still true and the files of an earlier run stay as they were,
    // so callers have to look at `listFile` too.
    if (images.isEmpty()) return result;

    QByteArray list = kPageListHeader.toUtf8() + "\r\n";
    for (const QString& image : images) list += image.toUtf8() + "\r\n";
    const QString listFile = stem + QStringLiteral(".wsy");
    norva::OutputFile listOutput(listFile);
    if (!listOutput.open() || !listOutput.write(list) || !listOutput.finish())
        return failed(listOutput.error());
    for (const auto& output : outputs) {
        if (!output->putInPlace()) {
            // Some images are new and some old: no list may name them as one report.
            norva::removeOutput(listFile);
            return failed(output->error());
        }
    }
    // The list takes its name last, so a new list appears only after the images it names. When
    // that fails, a list left by an earlier run is removed, as it would now name the new images.
    if (!listOutput.putInPlace()) {
        norva::removeOutput(listFile);
        return failed(listOutput.error());
    }
    // Pages of an earlier, longer report of the same stem would outlast their list.
    for (int n = static_cast<int>(images.size()) + 1; norva::removeOutput(pageImageName(stem, n));
         ++n) {
    }
    result.images = images;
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
        // Only a first line starting with '#' is skipped, so a list without the header loses no
        // image.
        if (first) {
            first = false;
            if (line.startsWith(QLatin1Char('#'))) continue;
        }
        if (!line.trimmed().isEmpty()) images << line;
    }
    return images;
}

}  // namespace pelmo
