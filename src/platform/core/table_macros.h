// Macros that turn one column list and one key list per table into its buffer class and definition.
//
// A table is written once as two X-macro lists:
//   #define OCP_COLUMNS(X) X(CNSOCP, CString, 41) X(QT_OC, Real, 0) X(F_EMISION, Date, 0)
//   #define OCP_KEYS(K) K(OCPLLAVE0, ::norva::KeyKind::Primary, "CNSOCP")
//                       K(OCPLLAVE, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,NRO_OC")
// A key component written "-NAME" sorts descending.
#pragma once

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
#define NORVA_FIELD_DEF(name, type, n) ::norva::ColumnDef{QStringLiteral(#name), ::norva::ColumnType::type, n},
#define NORVA_FIELD_PTR(name, type, n) static_cast<void*>(&name),
#define NORVA_KEY_ENUM(name, kind, components) key_##name,
#define NORVA_KEY_MEMBER(name, kind, components) static constexpr ::norva::Key name{key_##name};
#define NORVA_KEY_SPEC(name, kind, components) ::norva::KeySpec{#name, kind, components},

/// Declares the buffer class `T##Table` and the thread's buffer `T`.
#define NORVA_DECLARE_TABLE(API, T, COLUMNS, KEYS)           \
    class API T##Table : public ::norva::Table {             \
    public:                                                  \
        COLUMNS(NORVA_FIELD_MEMBER)                          \
        enum KeyIndex : int { KEYS(NORVA_KEY_ENUM) };        \
        KEYS(NORVA_KEY_MEMBER)                               \
        T##Table();                                          \
        static const ::norva::TableDef& definition();        \
        /** The calling thread's buffer of the table. */     \
        static T##Table& thread();                           \
    };                                                       \
    extern API thread_local T##Table T;

/// Defines what NORVA_DECLARE_TABLE declared; goes in one source file.
#define NORVA_DEFINE_TABLE(T, COLUMNS, KEYS)                                                \
    const ::norva::TableDef& T##Table::definition() {                                       \
        static const ::norva::TableDef def =                                                \
            ::norva::makeTableDef(#T, {COLUMNS(NORVA_FIELD_DEF)}, {KEYS(NORVA_KEY_SPEC)}); \
        return def;                                                                         \
    }                                                                                       \
    T##Table::T##Table() : ::norva::Table(definition()) { bind({COLUMNS(NORVA_FIELD_PTR)}); } \
    thread_local T##Table T;                                                                \
    static T##Table& norvaThreadBuffer##T() { return T; }                                   \
    T##Table& T##Table::thread() { return norvaThreadBuffer##T(); }
