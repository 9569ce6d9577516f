// The suite's shared global variables (GLO, PELMO, the queues) and the request/response globals
// that windows use to talk to each other. One process-wide copy, in the data library.
#pragma once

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

/// The suite's globals of the working session (GLO:...).
struct Globals {
    norva::CString<21> CIAUSR;  ///< company the user works in
    norva::CString<5> BODEGA;   ///< warehouse
    norva::CString<21> IDSEDE;  ///< site
    norva::CString<31> USUARIO;
    norva::CString<61> EMPRESA;  ///< company name for report headers
    norva::CString<21> NIT;
    norva::Date FECHA = 0;
    norva::Time HORA = 0;
    norva::CString<41> PREFIJOCNS;  ///< prefix of the consecutive-number series
    norva::CString<21> INDICE;      ///< current node of the cost-imputation hierarchy
    norva::CString<5> UND;
    norva::CString<51> VARIABLEALFA;
    norva::CString<10040> ORDEN;
    norva::CString<10040> FILTRADO;
    norva::CString<21> TIPOPLT;  ///< print template kind
    norva::Byte SALTORPMTO = 0;  ///< 1 = each order starts a new page
    norva::Byte PRCIMP = 0;
    norva::CString<256> PATHDLL;  ///< folder of the suite's libraries
    norva::CString<251> STRING;
    std::vector<QclEntry> QCL;
    std::vector<QtxEntry> QTX;
};

/// The logged-in user's globals and the print settings (PELMO:...).
struct PelmoGlobals {
    norva::CString<31> USUARIO;
    norva::String<12> APLICACION;
    norva::String<25> PROCESO;
    norva::String<4> GRUPO;
    norva::String<60> CNFOPCION;
    norva::Byte A_ADI = 0;
    norva::Byte A_MOD = 0;
    norva::Byte A_BOR = 0;
    norva::Byte A_VERONLY = 0;
    norva::CString<21> DESTINO;  ///< "Archivo", "Email", "Disco", a printer...
    /// The output file or stem: a whole path as the system takes it (PATH_MAX), never cut.
    norva::CString<4096> TMPFILE;
    norva::CString<61> COMPANIA;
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

extern VANDU55_API Globals GLO;
extern VANDU55_API PelmoGlobals PELMO;

// Requests one window makes of another, and the answers (kept by the framework).
using norva::ChangeRecord;
using norva::DeleteRecord;
using norva::GlobalRequest;
using norva::GlobalResponse;
using norva::InsertRecord;
using norva::RequestCancelled;
using norva::RequestCompleted;
using norva::SelectRecord;
using norva::ViewRecord;

}  // namespace suite
