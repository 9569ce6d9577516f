// The one session of the process, and each context's view of the suite's globals.
#include "suite/globals.h"

#include <type_traits>

#include "platform/core/context.h"

namespace suite {

GloSession GLO_SESSION;
PelmoSession PELMO_SESSION;

// Expands with a leading comma, so the list of members can follow `session_(...)` in a
// constructor's initialiser list. The references read `session_`, which works because the class
// declares `own_` and `session_` ahead of them and members are initialised in declaration order.
#define SUITE_SESSION_BIND(type, name) , name(session_->name)

// The lists of the references name the sessions' members with their types.
#define SUITE_GLO_CHECK(type, name) static_assert(std::is_same_v<type, decltype(GloSession::name)>);
// Checks only what the list names: a member added to the struct but not to the list compiles, yet
// gets no reference in the class and is not copied.
#define SUITE_PELMO_CHECK(type, name) \
    static_assert(std::is_same_v<type, decltype(PelmoSession::name)>);
SUITE_GLO_SESSION(SUITE_GLO_CHECK)
SUITE_PELMO_SESSION(SUITE_PELMO_CHECK)
#undef SUITE_GLO_CHECK
#undef SUITE_PELMO_CHECK

Globals::Globals()
    : own_(std::make_unique<GloSession>()),
      session_(own_.get()) SUITE_GLO_SESSION(SUITE_SESSION_BIND) {}

// `own_` stays null here, so the session passed in must outlive this object.
Globals::Globals(GloSession& shared) : session_(&shared) SUITE_GLO_SESSION(SUITE_SESSION_BIND) {}

// Delegating to the default constructor gives the copy a session of its own, so later changes to
// the copy do not reach the session it was taken from.
Globals::Globals(const Globals& other) : Globals() { *this = other; }

// Written out because the reference members rule out a generated assignment; a new working value
// must be added here by hand. Assigning to a context's GLO writes its session part into the one
// process-wide session.
Globals& Globals::operator=(const Globals& other) {
    if (this == &other) return *this;
    SUITE_GLO_SESSION(SUITE_SESSION_COPY)
    FECHA = other.FECHA;
    HORA = other.HORA;
    PREFIJOCNS = other.PREFIJOCNS;
    INDICE = other.INDICE;
    UND = other.UND;
    VARIABLEALFA = other.VARIABLEALFA;
    TIPOPLT = other.TIPOPLT;
    SALTORPMTO = other.SALTORPMTO;
    PRCIMP = other.PRCIMP;
    STRING = other.STRING;
    ORDEN = other.ORDEN;
    FILTRADO = other.FILTRADO;
    QCL = other.QCL;
    QTX = other.QTX;
    return *this;
}

PelmoGlobals::PelmoGlobals()
    : own_(std::make_unique<PelmoSession>()),
      session_(own_.get()) SUITE_PELMO_SESSION(SUITE_SESSION_BIND) {}

PelmoGlobals::PelmoGlobals(PelmoSession& shared)
    : session_(&shared) SUITE_PELMO_SESSION(SUITE_SESSION_BIND) {}

PelmoGlobals::PelmoGlobals(const PelmoGlobals& other) : PelmoGlobals() { *this = other; }

PelmoGlobals& PelmoGlobals::operator=(const PelmoGlobals& other) {
    if (this == &other) return *this;
    SUITE_PELMO_SESSION(SUITE_SESSION_COPY)
    A_ADI = other.A_ADI;
    A_MOD = other.A_MOD;
    A_BOR = other.A_BOR;
    A_VERONLY = other.A_VERONLY;
    PROCESO = other.PROCESO;
    DESTINO = other.DESTINO;
    TMPFILE = other.TMPFILE;
    NCOPIAS = other.NCOPIAS;
    GENPRINT = other.GENPRINT;
    SAVPRINTER = other.SAVPRINTER;
    LOGO = other.LOGO;
    LANDSCAPE = other.LANDSCAPE;
    SLCFONT = other.SLCFONT;
    TYPEFACE = other.TYPEFACE;
    FONTSIZE = other.FONTSIZE;
    FONTCOLOR = other.FONTCOLOR;
    FONTSTYLE = other.FONTSTYLE;
    return *this;
}

#undef SUITE_SESSION_BIND

namespace {

// What each context makes on first use: its own selection and rights over the one session.
struct ContextGlobals : Globals {
    ContextGlobals() : Globals(GLO_SESSION) {}
};
struct ContextPelmo : PelmoGlobals {
    ContextPelmo() : PelmoGlobals(PELMO_SESSION) {}
};

// Two contexts therefore hold different ORDEN values but read the same CIAUSR.
const norva::ContextLocal<ContextGlobals> globals;
const norva::ContextLocal<ContextPelmo> pelmo;

}  // namespace

Globals& contextGLO() { return globals.get(); }
PelmoGlobals& contextPELMO() { return pelmo.get(); }

}  // namespace suite
