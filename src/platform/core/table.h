// Table declarations (columns, keys) and the record buffer base that every table's buffer derives
// from.
#pragma once

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/core/export.h"
#include "platform/core/values.h"

namespace norva {

enum class ColumnType { CString, String, Real, Long, Short, Byte, Date };

struct ColumnDef {
    QString name;  ///< upper case, as the statements name it
    ColumnType type;
    /// Declared width of text columns, counted in characters like the server's VARCHAR: a
    /// CSTRING holds size-1 of them, a STRING size; 0 for numbers.
    int size;

    /// Whether the column holds a number (REAL, LONG, SHORT, BYTE, DATE); the others hold text.
    bool isNumeric() const { return type != ColumnType::CString && type != ColumnType::String; }
};

struct KeyDef {
    QString name;              ///< e.g. "OCPLLAVE0"
    std::vector<int> columns;  ///< column indexes in key order
    std::vector<bool> descending;
    bool unique = false;
    bool primary = false;
};

/// One table of the data model: written once, gives the buffer layout and the DDL.
struct NORVA_CORE_API TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    std::vector<KeyDef> keys;
    int primaryKey = -1;

    int columnIndex(const QString& name) const;  ///< case-insensitive; -1 when absent
    int keyIndex(const QString& name) const;
    const KeyDef& primary() const { return keys.at(primaryKey); }
};

class FileManager;

/// The values of every column of a record buffer, in record order, as the buffer held them.
using RowImage = std::vector<QVariant>;

/// Identifies a key of a table; tables expose their keys as members of this type.
struct Key {
    int index;
};

/// A record buffer: the thread's copy of one row of a table. Concrete tables add one member
/// per column and bind them in record order.
class NORVA_CORE_API Table {
public:
    explicit Table(const TableDef& def);
    virtual ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const TableDef& def() const { return def_; }
    const QString& name() const { return def_.name; }
    int columnCount() const { return static_cast<int>(slots_.size()); }

    /// Generic column access, by record position.
    QVariant value(int column) const;
    void setValue(int column, const QVariant& value);
    /// Column value as text (numbers as plain numbers, dates as day numbers).
    QString text(int column) const;
    void clearColumn(int column);
    /// The record position of a member of this buffer, by its address; -1 when it is none.
    int columnOf(const void* member) const;
    /// Whether a column holds what the column's default in the database holds: empty text,
    /// zero, no date (blank-padded texts never do).
    bool holdsDefault(int column) const;
    /// Blanks every column (texts empty, numbers and dates 0).
    void clear();

    /// Copies every column from another buffer of the same table.
    void copyFrom(const Table& other);
    /// The buffer's values now, for telling later what changed (and what someone else changed).
    RowImage image() const;

    /// The table's file manager on this thread.
    FileManager& access();

    // File manager shorthands, as window code uses them.
    int fetch(Key key);
    int add();
    int change();
    int remove();
    int tryAdd();
    int tryAddIfAbsent();
    int tryChange();
    int tryFetch(Key key);
    int tryRemove();
    void sql(const QString& statement);
    int next();
    void set(Key key);
    int previous();

protected:
    void bind(std::initializer_list<void*> fields);

private:
    const TableDef& def_;
    std::vector<void*> slots_;
    std::unique_ptr<FileManager> access_;
};

}  // namespace norva
