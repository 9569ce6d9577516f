// The consultation family's rules: state names, titles, admissions and the invoice search.
#include "norva/consultation/consultation_rules.h"

#include "norva/shell/module.h"
#include "platform/core/database.h"
#include "services/ruska/ruska.h"
#include "suite/tables.h"

namespace norva::consultation {

using ruska::FNSQLFMT;

namespace {

// Decides which orders and items each consultation admits, and does so twice: admitsOrder and
// admitsItem test the records in the buffers, while orderCondition and itemCondition write the
// same tests as SQL text. Each pair has to change together, or the server and the client would
// disagree about a row. The table of state names serves the chooser, the titles and the test of
// SLCOCP, all but the chooser through orderStateNamed. The globals TRAMITEOCP and TIPIMPR are read
// at each call, so a result holds only while they keep their values.
const QString kGeneralTitle = QStringLiteral("Consulta General de Ordenes de Compra");

/// The server's value of a text column without its trailing blanks, as the client compares it.
QString trimmed(const char* column) {
    return QStringLiteral("RTRIM(%1)").arg(QLatin1String(column));
}

}  // namespace

const std::vector<OrderStateName>& orderStateNames() {
    // Built on the first call and constant from then on, so the pointers orderStateNamed returns
    // into it stay valid. Generadas carries a code and is therefore compared, whereas General
    // carries none and skips the state test.
    static const std::vector<OrderStateName> names = {
        {QStringLiteral("General"), std::nullopt, kGeneralTitle},
        {QStringLiteral("Generadas"), QString(), QStringLiteral("Ordenes de Compra Generadas")},
        {QStringLiteral("A Impresion"), QStringLiteral("1"),
         QStringLiteral("Ordenes de Compra A Impresion")},
        {QStringLiteral("Impresas"), QStringLiteral("2"),
         QStringLiteral("Ordenes de Compra Impresas")},
        {QStringLiteral("Recibidas"), QStringLiteral("3"),
         QStringLiteral("Ordenes de Compra Recibidas")},
    };
    return names;
}

QStringList orderStateChoices() {
    QStringList choices;
    for (const OrderStateName& s : orderStateNames()) choices << s.name;
    return choices;
}

const OrderStateName* orderStateNamed(const QString& name) {
    // Both sides are upper-cased, so "impresas  " becomes "IMPRESAS" and finds the entry with code
    // 2.
    const QString wanted = clip(name).toUpper();
    for (const OrderStateName& s : orderStateNames())
        if (s.name.toUpper() == wanted) return &s;
    return nullptr;
}

void deriveStatusFromStateName() {
    const OrderStateName* state = orderStateNamed(module::GLO.TRAMITEOCP);
    if (state && state->code) module::GLO.STATUS = *state->code;
}

QString stateConsultationTitle() {
    const OrderStateName* state = orderStateNamed(module::GLO.TRAMITEOCP);
    // A text that names no state gets the same title as General.
    return state ? state->title : kGeneralTitle;
}

bool admitsOrder(Member member) {
    const suite::OCPTable& o = suite::OCP;
    const QString state = clip(o.TRAMITE);
    switch (member) {
        case Member::SLCOCP: {
            // The code of the chosen name: GLO:STATUS is written by the print request too.
            const OrderStateName* chosen = orderStateNamed(module::GLO.TRAMITEOCP);
            // General and an unknown name both admit every order; orderCondition answers the same
            // case with an empty condition.
            if (!chosen || !chosen->code) return true;
            return state == *chosen->code;
        }
        case Member::SLCOCPASG:
            return true;
        case Member::SLCOCPIMPR:
            if (o.QT_RECIBIDA > 0) return false;
            // Only the value 1 asks for state 2 here, any other asks for state 1. SLCOCPREIM below
            // tests for non-zero instead, so a TIPIMPR of 2 would mean state 1 here but the states
            // after 1 there.
            return state == (module::GLO.TIPIMPR == 1 ? QLatin1String("2") : QLatin1String("1"));
        case Member::SLCOCPARMR:
            // Something must be left to receive: with 10 ordered and 4 received an order in state
            // 3 passes, with 10 received it does not. States before 2 and state 9 are refused
            // whatever the quantities.
            if (!(o.QT_OC > o.QT_RECIBIDA)) return false;
            if (state.compare(QLatin1String("2")) < 0) return false;
            return state != QLatin1String("9");
        case Member::SLCOCPREIM:
            // States are compared as text, not as numbers, which matches the comparison
            // orderCondition sends to the server.
            if (module::GLO.TIPIMPR != 0) return state.compare(QLatin1String("1")) > 0;
            return state.compare(QLatin1String("1")) <= 0;
        case Member::SLCOCPRMR:
            return o.QT_RECIBIDA > 0;
    }
    return true;
}

bool admitsItem(Member member) {
    // The other members list every line of an admitted order, even one received in full.
    if (member != Member::SLCOCPARMR && member != Member::SLCOCPREIM) return true;
    return suite::OCPI.Q_OC > suite::OCPI.Q_RECIBIDA;
}

QString orderCondition(Member member) {
    const QString state = trimmed("TRAMITE");
    switch (member) {
        case Member::SLCOCP: {
            const OrderStateName* chosen = orderStateNamed(module::GLO.TRAMITEOCP);
            if (!chosen || !chosen->code) return {};
            return state + QStringLiteral(" = ") + FNSQLFMT(*chosen->code);
        }
        case Member::SLCOCPASG:
            return {};
        case Member::SLCOCPIMPR:
            // With TIPIMPR at 1 this asks for nothing received and state 2, otherwise for nothing
            // received and state 1.
            return QStringLiteral("QT_RECIBIDA <= 0 AND ") + state + QStringLiteral(" = ") +
                   FNSQLFMT(module::GLO.TIPIMPR == 1 ? QStringLiteral("2") : QStringLiteral("1"));
        case Member::SLCOCPARMR:
            return QStringLiteral("QT_OC > QT_RECIBIDA AND ") + state + QStringLiteral(" >= ") +
                   FNSQLFMT(QStringLiteral("2")) + QStringLiteral(" AND ") + state +
                   QStringLiteral(" <> ") + FNSQLFMT(QStringLiteral("9"));
        case Member::SLCOCPREIM:
            return state +
                   (module::GLO.TIPIMPR != 0 ? QStringLiteral(" > ") : QStringLiteral(" <= ")) +
                   FNSQLFMT(QStringLiteral("1"));
        case Member::SLCOCPRMR:
            return QStringLiteral("QT_RECIBIDA > 0");
    }
    return {};
}

QString itemCondition(Member member) {
    if (member != Member::SLCOCPARMR && member != Member::SLCOCPREIM) return {};
    return QStringLiteral("Q_OC > Q_RECIBIDA");
}

QString warehouseCondition(const QString& warehouse) {
    return QStringLiteral(" BODEGA = ") + FNSQLFMT(clip(warehouse));
}

QString invoiceCondition(const QString& warehouse, const QString& invoice) {
    // The typed text is a prefix; the engine's LIKE is made to ignore case and to take a
    // backslash as a plain character, as SQLite's does.
    const QString pattern = FNSQLFMT(clip(invoice) + QLatin1Char('%'));
    // Works from the inside out: receipts whose invoice matches, then their lines, then the orders
    // those lines name. Typing F12 gives the pattern F12%, which finds F12 and F1207; a blank
    // invoice gives % alone, so any order with a receipt line whose receipt has an invoice number
    // qualifies.
    return warehouseCondition(warehouse) + QStringLiteral(" AND ") + QStringLiteral(" CNSOCP IN(") +
           QStringLiteral(" SELECT DISTINCT CNSOCP FROM RMRI WHERE CNSRMR IN(") +
           QStringLiteral(" SELECT CNSRMR FROM RMR WHERE ") +
           Database::dialect().caselessLike(QStringLiteral("N_FACTURA"), pattern) +
           QStringLiteral("))");
}

}  // namespace norva::consultation
