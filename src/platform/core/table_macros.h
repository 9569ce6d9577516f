// Macros that turn one column list and one key list per table into its buffer class and definition.
//
// A table is written once as two X-macro lists:
//   #define OCP_COLUMNS(X) X(CNSOCP, CString, 41) X(QT_OC, Real, 0) X(F_EMISION, Date, 0)
//   #define OCP_KEYS(K) K(OCPLLAVE0, ::norva::KeyKind::Primary, "CNSOCP")
//                       K(OCPLLAVE, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,NRO_OC")
// A key component written "-NAME" sorts descending.
#pragma once

#include "platform/core/context.h"
#include "platform/core/table.h"

namespace norva {

enum class KeyKind { Primary, Unique, Duplicates };

struct KeySpec {
    const char* name;
    KeyKind kind;
    const char* components;
};

/// Builds a table definition from its column and key lists (aborts on a key naming an unknown
/// column: that is a fault of the declaration, found by the first test that touches the table).
NORVA_CORE_API TableDef makeTableDef(const char* name, std::vector<ColumnDef> columns,
                                     std::vector<KeySpec> keys);

}  // namespace norva

#define NORVA_MEMBER_CString(name, n) ::norva::CString<n> name;
#define NORVA_MEMBER_String(name, n) ::norva::String<n> name;
#define NORVA_MEMBER_Real(name, n) ::norva::Real name = 0;
#define NORVA_MEMBER_Long(name, n) ::norva::Long name = 0;
#define NORVA_MEMBER_Short(name, n) ::norva::Short name = 0;
#define NORVA_MEMBER_Byte(name, n) ::norva::Byte name = 0;
#define NORVA_MEMBER_Date(name, n) ::norva::Date name = 0;

#define NORVA_FIELD_MEMBER(name, type, n) NORVA_MEMBER_##type(name, n)
#define NORVA_FIELD_DEF(name, type, n) \
    ::norva::ColumnDef{QStringLiteral(#name), ::norva::ColumnType::type, n},
#define NORVA_FIELD_PTR(name, type, n) static_cast<void*>(&name),
#define NORVA_KEY_ENUM(name, kind, components) key_##name,
#define NORVA_KEY_MEMBER(name, kind, components) static constexpr ::norva::Key name{key_##name};
#define NORVA_KEY_SPEC(name, kind, components) ::norva::KeySpec{#name, kind, components},

/// Declares the buffer class `T##Table`, whose current() is the running context's buffer of the
/// table (the thread's own on its stack). tables.h names each buffer `T` through a macro of its
/// own: `#define OCP OCPTable::current()`, so that `OCP.CNSOCP` reads the context's buffer.
#define NORVA_DECLARE_TABLE(API, T, COLUMNS, KEYS)                        \
    class API T##Table : public ::norva::Table {                          \
    public:                                                               \
        COLUMNS(NORVA_FIELD_MEMBER)                                       \
        enum KeyIndex : int { KEYS(NORVA_KEY_ENUM) };                     \
        KEYS(NORVA_KEY_MEMBER)                                            \
        T##Table();                                                       \
        static const ::norva::TableDef& definition();                     \
        /** The running context's buffer of the table, made on first use; \
            its address holds for the context's life. */                  \
        static T##Table& current() {                                      \
            if (T##Table* buffer = buffers_.find()) return *buffer;       \
            return made();                                                \
        }                                                                 \
        static T##Table& thread() { return current(); }                   \
                                                                          \
    private:                                                              \
        /* Made by the table's own library, which outlives its users. */  \
        static T##Table& made();                                          \
        static const ::norva::ContextLocal<T##Table> buffers_;            \
    };

/// Defines what NORVA_DECLARE_TABLE declared; goes in one source file. (T is only pasted or
/// quoted here: tables.h has made each table's name a macro by then.)
#define NORVA_DEFINE_TABLE(T, COLUMNS, KEYS)                                                  \
    const ::norva::TableDef& T##Table::definition() {                                         \
        static const ::norva::TableDef def =                                                  \
            ::norva::makeTableDef(#T, {COLUMNS(NORVA_FIELD_DEF)}, {KEYS(NORVA_KEY_SPEC)});    \
        return def;                                                                           \
    }                                                                                         \
    T##Table::T##Table() : ::norva::Table(definition()) { bind({COLUMNS(NORVA_FIELD_PTR)}); } \
    const ::norva::ContextLocal<T##Table> T##Table::buffers_;                                 \
    T##Table& T##Table::made() { return buffers_.get(); }
