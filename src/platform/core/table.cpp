// Table definitions and the generic column access of record buffers.
#include "platform/core/table.h"

#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "platform/core/file_manager.h"
#include "platform/core/table_macros.h"

namespace norva {

// Builds table definitions from key and column lists and gives untyped access to the members of a
// record buffer. makeTableDef() resolves key components to column positions once; a Table then
// pairs each position in its definition with a member address stored by bind(). value() and
// setValue() switch on the column type to read or write through that address, and clearing,
// copying and imaging are built on those two. Slots and definition columns must therefore have the
// same order and length. Row operations are handed to a FileManager created on first use.
int TableDef::columnIndex(const QString& name) const {
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TableDef::keyIndex(const QString& name) const {
    for (int i = 0; i < static_cast<int>(keys.size()); ++i)
        if (keys[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Components are looked up in def.columns, so the columns are moved in before the keys are parsed.
// "COMPANIA,-NRO_OC" yields two column indexes with descending flags false and true.
TableDef makeTableDef(const char* name, std::vector<ColumnDef> columns, std::vector<KeySpec> keys) {
    TableDef def;
    def.name = QString::fromLatin1(name);
    def.columns = std::move(columns);
    for (const KeySpec& spec : keys) {
        KeyDef key;
        key.name = QString::fromLatin1(spec.name);
        key.primary = spec.kind == KeyKind::Primary;
        // A primary key counts as unique too.
        key.unique = spec.kind != KeyKind::Duplicates;
        for (QString part : QString::fromLatin1(spec.components).split(',', Qt::SkipEmptyParts)) {
            part = part.trimmed();
            const bool descending = part.startsWith('-');
            if (descending || part.startsWith('+')) part.remove(0, 1);
            const int column = def.columnIndex(part);
            if (column < 0) {
                std::fprintf(stderr, "table %s: key %s names unknown column %s\n", name, spec.name,
                             qPrintable(part));
                std::abort();
            }
            key.columns.push_back(column);
            key.descending.push_back(descending);
        }
        // The key's position is taken before it is appended, when the size equals the index it
        // will get.
        if (key.primary) def.primaryKey = static_cast<int>(def.keys.size());
        def.keys.push_back(std::move(key));
    }
    return def;
}

// Only a reference is kept, so the definition must outlive the buffer. Until bind() runs there are
// no slots and columnCount() is 0.
Table::Table(const TableDef& def) : def_(def) {}

// Defined here because destroying the unique_ptr needs the complete FileManager type, which the
// header only declares.
Table::~Table() = default;

// The addresses point into the derived object itself, so a copied buffer would still refer to the
// original's members.
void Table::bind(std::initializer_list<void*> fields) {
    slots_.assign(fields.begin(), fields.end());
}

int Table::columnOf(const void* member) const {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i] == member) return static_cast<int>(i);
    return -1;
}

// An out-of-range column throws at slots_.at(), before the unchecked access to the definition. The
// casts rely on each slot's member having the type its column declares.
QVariant Table::value(int column) const {
    void* p = slots_.at(column);
    switch (def_.columns[column].type) {
        case ColumnType::CString:
        case ColumnType::String:
            return static_cast<TextValue*>(p)->str();
        case ColumnType::Real:
            return *static_cast<Real*>(p);
        case ColumnType::Long:
        case ColumnType::Date:
            return *static_cast<Long*>(p);
        case ColumnType::Short:
            return static_cast<int>(*static_cast<Short*>(p));
        case ColumnType::Byte:
            return static_cast<int>(*static_cast<Byte*>(p));
    }
    return {};
}

// The variant is converted to the column's type; a null or unreadable number becomes 0. Text is
// assigned with the declared size, and the last argument tells the two text types apart.
void Table::setValue(int column, const QVariant& value) {
    void* p = slots_.at(column);
    const ColumnDef& c = def_.columns[column];
    switch (c.type) {
        case ColumnType::CString:
            static_cast<TextValue*>(p)->assign(value.toString(), c.size, false);
            break;
        case ColumnType::String:
            static_cast<TextValue*>(p)->assign(value.toString(), c.size, true);
            break;
        case ColumnType::Real:
            *static_cast<Real*>(p) = value.toDouble();
            break;
        case ColumnType::Long:
        case ColumnType::Date:
            *static_cast<Long*>(p) = static_cast<Long>(value.toLongLong());
            break;
        case ColumnType::Short:
            *static_cast<Short*>(p) = static_cast<Short>(value.toInt());
            break;
        case ColumnType::Byte:
            *static_cast<Byte*>(p) = static_cast<Byte>(value.toInt());
            break;
    }
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 comes out as "0.3", not
// "0.30000000000000004".
QString Table::text(int column) const {
    const QVariant v = value(column);
    if (def_.columns[column].type == ColumnType::Real)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

bool Table::holdsDefault(int column) const {
    const void* p = slots_.at(column);
    switch (def_.columns[column].type) {
        case ColumnType::CString:
            return static_cast<const TextValue*>(p)->str().isEmpty();
        case ColumnType::String:
            return false;  // blank-padded: written as it stands
        case ColumnType::Real:
            return *static_cast<const Real*>(p) == 0;
        case ColumnType::Long:
        case ColumnType::Date:
            return *static_cast<const Long*>(p) == 0;
        case ColumnType::Short:
            return *static_cast<const Short*>(p) == 0;
        case ColumnType::Byte:
            return *static_cast<const Byte*>(p) == 0;
    }
    return false;
}

// Goes through setValue(), so a blanked text column still gets its type's own treatment of an
// empty value.
void Table::clearColumn(int column) {
    setValue(column, def_.columns[column].isNumeric() ? QVariant(0) : QVariant(QString()));
}

void Table::clear() {
    for (int i = 0; i < columnCount(); ++i) clearColumn(i);
}

// Columns are matched by position, not by name, and texts are assigned under this buffer's
// declared sizes.
void Table::copyFrom(const Table& other) {
    for (int i = 0; i < columnCount(); ++i) setValue(i, other.value(i));
}

// The values are copies, so later changes to the buffer leave the image as it was.
RowImage Table::image() const {
    RowImage values;
    values.reserve(slots_.size());
    for (int i = 0; i < columnCount(); ++i) values.push_back(value(i));
    return values;
}

// The manager works on this buffer and lives as long as it does; a buffer used only for its values
// never creates one.
FileManager& Table::access() {
    if (!access_) access_ = std::make_unique<FileManager>(*this);
    return *access_;
}

// These forward to the manager and return its result unchanged.
int Table::fetch(Key key) { return access().fetch(key); }
int Table::add() { return access().add(); }
int Table::change() { return access().change(); }
int Table::remove() { return access().remove(); }
int Table::tryAdd() { return access().tryAdd(); }
int Table::tryAddIfAbsent() { return access().tryAddIfAbsent(); }
int Table::tryChange() { return access().tryChange(); }
int Table::tryFetch(Key key) { return access().tryFetch(key); }
int Table::tryRemove() { return access().tryRemove(); }
void Table::sql(const QString& statement) { access().sql(statement); }
int Table::next() { return access().next(); }
int Table::previous() { return access().previous(); }
void Table::set(Key key) { access().set(key); }

}  // namespace norva
