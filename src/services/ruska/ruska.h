// RUSKA's services to the modules: SQL literals, suite variables, consecutive numbers, hierarchy.
#pragma once

#include <QString>

#include "platform/core/values.h"

#if defined(RUSKA_BUILD)
#define RUSKA_API __attribute__((visibility("default")))
#else
#define RUSKA_API
#endif

namespace ruska {

/// The SQL literal standing for a text: in apostrophes, inner apostrophes doubled, cut at a NUL
/// as a zero-terminated column holds it; the empty text gives ''.
RUSKA_API QString FNSQLFMT(const QString& value);

/// Draws the next number of the consecutive series `prefix` (table GCS) and returns it as text;
/// blank when the series does not exist, is exhausted or cannot be written. The draw belongs to
/// the caller's transaction when one is open (a rollback gives the number back), otherwise it
/// commits at once. A series whose suite variable "Consecutivo:" + prefix is stored writes that
/// text before its numbers ("OC-" gives "OC-1008"). `kind` and `extra` are the call's further
/// texts ("1" and empty at every call site); they do not change the draw.
RUSKA_API QString OGENGCSS(const QString& prefix, const QString& kind = QStringLiteral("1"),
                           const QString& extra = {});

/// Numbers of a series taken at once: `first` to `last` (both included); empty when first > last.
struct SeriesBlock {
    qint64 first = 1;
    qint64 last = 0;
    QString text;  ///< what the series writes before each number (its "Consecutivo:" variable)
    bool empty() const { return first > last; }
    qint64 size() const { return empty() ? 0 : last - first + 1; }
};

/// Takes up to `count` consecutive numbers of the series `prefix` in a short transaction of its
/// own, so that the series row is locked only for that moment (fewer when the series nears its
/// upper bound; none when it does not exist, is exhausted or cannot be written). Must be called
/// outside any transaction.
RUSKA_API SeriesBlock reserveSeries(const QString& prefix, qint64 count);
/// Gives back the numbers `from` to block.last that were not used, when nobody drew from the
/// series since (otherwise they are left unused). Outside any transaction.
RUSKA_API void giveBackSeries(const QString& prefix, const SeriesBlock& block, qint64 from);

/// The value of the suite variable `name` (table VSV) as text. A variable not yet stored is
/// created with the default, description and type given, and the default is returned. The
/// further texts are accepted for the call's shape and not used. The caller's VSV buffer is
/// left as it was.
RUSKA_API QString LEERVSV(const QString& name, const QString& description, const QString& type,
                          const QString& defaultValue, const QString& extra1 = {},
                          const QString& extra2 = {});

/// Reads the hierarchy dimension `index` (table DTR) into the thread's DTR buffer and returns
/// its code; blank, with the DTR buffer cleared, when no such dimension is defined.
RUSKA_API QString VERDTR(const QString& index);

/// Readies the database for an external print-format library called next on this thread: such
/// a library shares this process's platform library and works on the thread's own connection,
/// so nothing is handed over ("pasted"); the connection is only made sure to be open. Returns 0
/// when it is, the runtime's "File Not Open" code (37) when it cannot be opened. `text` is the
/// call's argument (empty at every call site) and is not used.
RUSKA_API norva::Long ODRIVERPEGAR(const QString& text = {});

}  // namespace ruska
