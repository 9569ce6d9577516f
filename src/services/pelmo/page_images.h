// A report's page images for mail and for other programs: the pages copied to files named after
// a stem with a three-digit number, and the list file that names them in page order.
#pragma once

#include <QString>
#include <QStringList>

#include "services/pelmo/pelmo.h"

namespace pelmo {

/// The fixed first line of a page list file.
PELMO55_API extern const QString kPageListHeader;

/// The file of the `number`th page image: the stem, the number in three digits (more when it
/// needs them) and ".wmf".
PELMO55_API QString pageImageName(const QString& stem, int number);

/// What copying the pages gave.
struct PageImages {
    QStringList images;  ///< the copied pages, in page order
    QString listFile;    ///< stem + ".wsy"; empty when no page was copied
    QString error;       ///< why a page could not be written; nothing is listed then
    bool ok() const { return error.isEmpty(); }
};

/// Copies every page file that opens and is not empty to the next numbered image of `stem`
/// (pages that do not open or are empty are skipped) and, when at least one was copied, writes
/// the list file anew: the fixed first line, then one line per image. The images and the list
/// are written whole and put in place as one set, and images of the stem numbered after the
/// last one (left by an earlier, longer report) are removed. An image or list that cannot be
/// written, or whose name is refused (see norva::outputRefusal), stops the copy with `error`
/// set, no new image in place and no list file.
PELMO55_API PageImages copyPageImages(const QStringList& pageFiles, const QString& stem);

/// The image files a list file names, in its order (the fixed first line left out); `error`
/// is set when the list cannot be read.
PELMO55_API QStringList readPageList(const QString& listFile, QString* error = nullptr);

}  // namespace pelmo
