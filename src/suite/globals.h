// The suite's global variables (GLO, PELMO, the queues) and the request/response globals that
// windows use to talk to each other, in the data library.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/request.h"
#include "platform/core/values.h"
#include "suite/export.h"

namespace suite {

/// One classification criterion of the print classification queue GLO:QCL.
struct QclEntry {
    norva::Long CNS = 0;  ///< priority; 0 = not used, smaller first
    norva::CString<61> CLASIFICA;
    norva::CString<21> DESDE;
    norva::CString<21> HASTA;
    norva::CString<41> CAMPO;  ///< column name as the statements use it
    norva::Long SORTCNS = 0;   ///< copy of CNS taken on confirmation; the queue is sorted on it
    norva::String<20> SORTLABEL;
    norva::Long SPARE = 0;
};

/// One entry of the text queue GLO:QTX (the report keeps the printed orders' CNSOCP there).
struct QtxEntry {
    norva::CString<256> TEXT;
};

// The session's members (company, warehouse, site, user, paths) are one process-wide copy, set
// by the host. What belongs to the procedure running is per context: the print request's
// selection (GLO:ORDEN, GLO:FILTRADO, GLO:QCL, GLO:QTX), which a consultation takes from the
// print request or chooser of its own chain, the working values a window sets and reads back
// (the report's date and time, the series prefix, the print choices, the item form's unit and
// hierarchy node, the look-ups' hand-over texts), the output the output device chose
// (PELMO:DESTINO, TMPFILE and the print settings), and the process and rights of the window
// being opened (PELMO:PROCESO, A_ADI, A_MOD, A_BOR, A_VERONLY): two windows at once never take
// each other's. GLO and PELMO are macros for the running context's object, whose session
// members are references into the one session, so that `GLO.CIAUSR` and `GLO.QCL` read as they
// always did.

// The lists read best one entry per line.
// clang-format off

/// The session's members of GLO, in declaration order: (type, name).
#define SUITE_GLO_SESSION(X)                  \
    X(norva::CString<21>, CIAUSR)             \
    X(norva::CString<5>, BODEGA)              \
    X(norva::CString<21>, IDSEDE)             \
    X(norva::CString<31>, USUARIO)            \
    X(norva::CString<61>, EMPRESA)            \
    X(norva::CString<21>, NIT)                \
    X(norva::CString<256>, PATHDLL)

/// The session's members of PELMO.
#define SUITE_PELMO_SESSION(X)                \
    X(norva::CString<31>, USUARIO)            \
    X(norva::String<12>, APLICACION)          \
    X(norva::String<4>, GRUPO)                \
    X(norva::String<60>, CNFOPCION)           \
    X(norva::CString<61>, COMPANIA)

// clang-format on

#define SUITE_SESSION_REF(type, name) type& name;
#define SUITE_SESSION_COPY(type, name) name = other.name;

/// The working session's part of GLO: one process-wide copy.
struct GloSession {
    norva::CString<21> CIAUSR;  ///< company the user works in
    norva::CString<5> BODEGA;   ///< warehouse
    norva::CString<21> IDSEDE;  ///< site
    norva::CString<31> USUARIO;
    norva::CString<61> EMPRESA;  ///< company name for report headers
    norva::CString<21> NIT;
    norva::CString<256> PATHDLL;  ///< folder of the suite's libraries
};

/// The logged-in user and the print settings: PELMO's process-wide part.
struct PelmoSession {
    norva::CString<31> USUARIO;
    norva::String<12> APLICACION;
    norva::String<4> GRUPO;
    norva::String<60> CNFOPCION;
    norva::CString<61> COMPANIA;
};

/// The one session of the process.
extern VANDU55_API GloSession GLO_SESSION;
extern VANDU55_API PelmoSession PELMO_SESSION;

/// The suite's globals (GLO:...) as a context sees them. A value made with Globals{} has a session
/// of its own; the context's object (GLO) shares the process's. Assigning copies every value,
/// the session's through the references.
class VANDU55_API Globals {
public:
    Globals();
    explicit Globals(GloSession& shared);
    Globals(const Globals& other);
    Globals& operator=(const Globals& other);

private:
    std::unique_ptr<GloSession> own_;
    GloSession* session_;

public:
    SUITE_GLO_SESSION(SUITE_SESSION_REF)
    // The working values of the procedure running: its report's date and time, the series
    // prefix and print choices it set, the look-ups' hand-over texts.
    norva::Date FECHA = 0;
    norva::Time HORA = 0;
    norva::CString<41> PREFIJOCNS;  ///< prefix of the consecutive-number series
    norva::CString<21> INDICE;      ///< current node of the cost-imputation hierarchy
    norva::CString<5> UND;          ///< unit of the article an item form is on
    norva::CString<51> VARIABLEALFA;
    norva::CString<21> TIPOPLT;  ///< print template kind
    norva::Byte SALTORPMTO = 0;  ///< 1 = each order starts a new page
    norva::Byte PRCIMP = 0;
    norva::CString<251> STRING;
    norva::CString<10040> ORDEN;
    norva::CString<10040> FILTRADO;
    std::vector<QclEntry> QCL;
    std::vector<QtxEntry> QTX;
};

/// PELMO:... as a context sees it: the session shared, the rights of the window being opened the
/// context's own.
class VANDU55_API PelmoGlobals {
public:
    PelmoGlobals();
    explicit PelmoGlobals(PelmoSession& shared);
    PelmoGlobals(const PelmoGlobals& other);
    PelmoGlobals& operator=(const PelmoGlobals& other);

private:
    std::unique_ptr<PelmoSession> own_;
    PelmoSession* session_;

public:
    SUITE_PELMO_SESSION(SUITE_SESSION_REF)
    norva::Byte A_ADI = 0;
    norva::Byte A_MOD = 0;
    norva::Byte A_BOR = 0;
    norva::Byte A_VERONLY = 0;
    /// The process of the window being opened, or of the report running ("Norva:BrwOCP").
    norva::String<25> PROCESO;
    // The output the print request's output device chose, read by the report it starts.
    norva::CString<21> DESTINO;  ///< "Archivo", "Email", "Disco", a printer...
    /// The output file or stem: a whole path as the system takes it (PATH_MAX), never cut.
    norva::CString<4096> TMPFILE;
    norva::Long NCOPIAS = 1;
    norva::CString<256> GENPRINT;
    norva::CString<256> SAVPRINTER;
    norva::CString<256> LOGO;
    norva::Byte LANDSCAPE = 0;
    norva::Byte SLCFONT = 0;
    norva::CString<41> TYPEFACE;
    norva::Long FONTSIZE = 0;
    norva::Long FONTCOLOR = 0;
    norva::Long FONTSTYLE = 0;
};

/// The running context's GLO and PELMO (the thread's own on its stack).
VANDU55_API Globals& contextGLO();
VANDU55_API PelmoGlobals& contextPELMO();

// Requests one window makes of another, and the answers (kept by the framework).
using norva::ChangeRecord;
using norva::contextGlobalRequest;   // GlobalRequest
using norva::contextGlobalResponse;  // GlobalResponse
using norva::DeleteRecord;
using norva::InsertRecord;
using norva::RequestCancelled;
using norva::RequestCompleted;
using norva::SelectRecord;
using norva::ViewRecord;

}  // namespace suite

// GLO and PELMO read as variables, qualified or not (the module's own GLO is its contextGLO()).
#define GLO contextGLO()
#define PELMO contextPELMO()
