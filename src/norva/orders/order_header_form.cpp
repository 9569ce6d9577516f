// The purchase-order header form: its window, priming, parameters, print authorisation, the
// order number and the deletion of an order without lines.
#include "norva/orders/order_header_form.h"

#include "norva/orders/order_states.h"
#include "norva/shell/module_window.h"
#include "platform/core/database.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/statement_runner.h"
#include "siblings/jolda1/jolda1.h"
#include "siblings/joldac/joldac.h"
#include "siblings/moske2/moske2.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::orders {

using namespace suite;

namespace {

// Also the window's help id and the caption of most message boxes below.
const QString kProcess = QStringLiteral("Norva:FrmOCP");
const QString kPrintAuthorisation = QStringLiteral("?OCP:IND_IMP");

// Shared by the supplier, carrier and dispatch entries, so a change here reaches all three. The
// look-up depends on the selector that Ask puts in GLO.VARIABLEALFA before the window runs.
CodeCheck thirdParty() {
    return {column(&PROTable::IDTERCERO),
            PROTable::PROLLAVE,
            {},
            lookup(1, QStringLiteral("JOLDA1:SLCPROCATG"), &JOLDA1_SLCPROCATG)};
}

CodeCheck annex() {
    return {column(&ANXTable::ANEXO),
            ANXTable::ANXLLAVE,
            {},
            lookup(7, QStringLiteral("MOSKE2:BRWANX"), &MOSKE2_BRWANX)};
}

/// The six annex rows of the form, in window order: entry, label, look-up button, hint, column.
struct Annex {
    const char* entry;
    const char* label;
    const char* button;
    const char* hint;
    // A pointer to member lets one table row name the buffer column that addAnnex binds to the
    // entry.
    CString<3> OCPTable::*member;
};

// Position matters: orderHeaderWindow places the first row among the general fields and the other
// five under the ANEXOS heading. applyParameters hides the six by the same entry names.
const Annex kAnnexes[] = {
    {"?OCP:ANX1", "Shiping Mark :", "?CallLookup:4", "Anexo 1", &OCPTable::ANX1},
    {"?OCP:ANX2", "1--.", "?CallLookup:5", "Anexo 2", &OCPTable::ANX2},
    {"?OCP:ANX3", "2--.", "?CallLookup:6", "Anexo 3", &OCPTable::ANX3},
    {"?OCP:ANX4", "3--.", "?CallLookup:7", "Anexo 4", &OCPTable::ANX4},
    {"?OCP:ANX5", "4--.", "?CallLookup:8", "Anexo 5", &OCPTable::ANX5},
    {"?OCP:ANX6", "5--.", "?CallLookup:9", "Anexo 6", &OCPTable::ANX6},
};

void addAnnex(WindowDescription& d, const Annex& a) {
    d.entry(a.entry, a.label, column(a.member), QStringLiteral("@s2"))
        .withPromptAsLabel()
        .withHint(a.hint)
        .withLookup(a.button, annex());
}

// Reads the VCO buffer, so it means something only after applyParameters has loaded the row.
// Anything but "1", a cleared buffer included, is no.
bool complementMode() { return clip(VCO.COMPLEMENTA).trimmed() == QLatin1String("1"); }
bool annexesShown() { return clip(VCO.ANEXOS).trimmed() == QLatin1String("1"); }

}  // namespace

// The control names are the link to the rest of the form: applyParameters hides and disables by
// them, and TakeAccepted, PutRecord and the constructor address entries by them. Renaming a
// control here means renaming it there, as they are plain strings the compiler cannot check.
WindowDescription orderHeaderWindow() {
    WindowDescription d;
    d.process = kProcess;
    d.title = QStringLiteral("Complementar Ordenes de Compra");
    d.helpId = kProcess;
    d.table = column(&OCPTable::CNSOCP);
    d.width = 760;
    d.height = 760;

    d.sheet(QStringLiteral("?CurrentTab"));
    d.tab(QStringLiteral("?Tab:1"), QStringLiteral("General"));
    d.entry("?OCP:BODEGA", "Bodega :", column(&OCPTable::BODEGA), "@s2")
        .withHint("Código de la Bodega");
    d.entry("?OCP:NRO_OC", "Orden de Compra :", column(&OCPTable::NRO_OC), "@s16")
        .withPromptAsLabel()
        .withHint("Número de la Orden de Compra");
    // Of the three entries checked against PRO, this is the one that also displays the name found.
    d.entry("?OCP:IDTERCERO", "Proveedor :", column(&OCPTable::IDTERCERO), "@s20")
        .withHint("Código del Proveedor")
        .withLookup("?CallLookup:12", thirdParty())
        .withDisplay("?PRO:RAZONSOCIAL", column(&PROTable::RAZONSOCIAL), "@s60");
    d.entry("?OCP:COMPRADOR", "Comprador :", column(&OCPTable::COMPRADOR), "@s20")
        .withHint("Comprador Autorizado")
        .withLookup("?CallLookup:10",
                    {column(&FUNTable::CODIGO),
                     FUNTable::FUNLLAVE,
                     {},
                     lookup(2, QStringLiteral("JOLDA1:SLCFUNCATG"), &JOLDA1_SLCFUNCATG)})
        .withDisplay("?FUN:NOMBRE", column(&FUNTable::NOMBRE), "@s30");
    d.entry("?OCP:F_EMISION", "Fecha de Emision :", column(&OCPTable::F_EMISION), "@d6.")
        .withHint("Fecha de la Orden de Compra")
        .withCalendar("?Button16", "C");
    d.entry("?OCP:FORMAPAGO", "Forma de Pago :", column(&OCPTable::FORMAPAGO), "@s16")
        .withHint("Forma de Pago")
        .withLookup("?CallLookup",
                    {column(&FPFTable::CODIGO),
                     FPFTable::FPFLLAVE,
                     {},
                     lookup(3, QStringLiteral("JOLDAC:SLCFPF"), &JOLDAC_SLCFPF, "P")});
    d.entry("?OCP:TRANSPORTA", "Transportador :", column(&OCPTable::TRANSPORTA), "@s20")
        .withHint("Código del Transportador")
        .withLookup("?CallLookup:3", thirdParty());
    d.entry("?OCP:VIA", "Via :", column(&OCPTable::VIA), "@s3")
        .withHint("Medio de Transporte")
        .withLookup("?CallLookup:11", {column(&VIATable::VIA),
                                       VIATable::VIALLAVE,
                                       {},
                                       lookup(5, QStringLiteral("MOSKE2:BRWVIA"), &MOSKE2_BRWVIA)});
    d.entry("?OCP:DIAS_DSCTO", "Dias de Descuento :", column(&OCPTable::DIAS_DSCTO), "@n5")
        .withHint("Dias Para Descuento");
    d.entry("?OCP:PORC_DSCTO", "% de Descuento :", column(&OCPTable::PORC_DSCTO), "@n5.1")
        .withHint("Porcentaje de Descuento");
    d.entry("?OCP:DESPACHAR", "Despachar a:", column(&OCPTable::DESPACHAR), "@s20")
        .withHint("Despachar a")
        .withLookup("?CallLookup:2", thirdParty());
    // The column stores the first letter of the entry chosen; any other value shows "Stock".
    d.dropList("?OCP:TIPO_REQ", "Tipo :", column(&OCPTable::TIPO_REQ), {"Activo", "Stock"},
               {"A", "S"})
        .withHint("Tipo de Re")
        .withDefaultItem(1)
        .skippedByGate();
    addAnnex(d, kAnnexes[0]);
    // The stored "1" is the value TakeAccepted compares with to tell a ticked box from a cleared
    // one.
    d.check(kPrintAuthorisation, "Autoriza Impresion", column(&OCPTable::IND_IMP), "1", "0")
        .withHint("Indicador de Impresión")
        .skippedByGate();
    d.label("?String11", "Observaciones :");
    d.textBox("?OCP:OBSERVACIONES", QString(), column(&OCPTable::OBSERVACIONES))
        .withAccessibleName("Observaciones")
        .withHint("NOTAS ACLARATORIAS")
        .skippedByGate();
    d.heading("?String5",
              "------------------------------------------ ANEXOS "
              "-----------------------------------------------");
    // Starts at 1 because the first annex already stands above, after the order's type.
    for (size_t i = 1; i < std::size(kAnnexes); ++i) addAnnex(d, kAnnexes[i]);
    d.endSheet();
    d.button("?OK", "&Aceptar").withIcon("Aceptar.ICO").withRole(ButtonRole::Ok);
    d.button("?Cancel", "&Cancelar").withIcon("cancelar.ico").withRole(ButtonRole::Cancel);
    d.button("?Help", "A&yuda").withIcon("Ayuda.ico");
    return d;
}

// The form works directly on the shared OCP buffer, so the methods below read and write the edited
// order through OCP. Code that needs another order's row meanwhile must use a buffer of its own.
OrderHeaderForm::OrderHeaderForm()
    : OrderForm(OCP, orderHeaderWindow(),
                {QStringLiteral("View Record"), QStringLiteral("Adding a OCT Record"),
                 QStringLiteral("Complementando Orden de Compra")}) {
    setNeeded(QStringLiteral("?OCP:F_EMISION"));
    // The entry's picture has room for larger values, such as 150.0, so the limit has to be set
    // separately.
    setRange(QStringLiteral("?OCP:PORC_DSCTO"), 0, 100);
}

void OrderHeaderForm::PrimeFields() {
    OCP.TIPO_REQ = "S";
    // The clock is read once, so the issue date and the date and time in the consecutive agree
    // even when the form opens around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    OCP.F_EMISION = dateToDay(now.date());
    OCP.COMPANIA = GLO.CIAUSR;
    OCP.BODEGA = GLO.BODEGA;
    OCP.USUARIO = GLO.USUARIO;
    OCP.BODEGA2 = GLO.BODEGA;
    // Kept beyond priming: insertUnderFreeConsecutive hands the same parts to the numbering, so
    // the insert starts from the company, site, warehouse and moment primed here.
    consecutive_ = {clip(GLO.CIAUSR), clip(GLO.IDSEDE), clip(GLO.BODEGA), now.date(),
                    timeToClock(now.time())};
    OCP.CNSOCP = shell::orderConsecutive(shell::ConsecutiveStyle::Separated, consecutive_);
}

void OrderHeaderForm::Ask() {
    // The selector the third parties' look-ups read.
    GLO.VARIABLEALFA = "P";
    // Must come before the base's Ask, which runs the window: the user would otherwise see the
    // annexes and the locked entries as open.
    applyParameters();
    redisplay();
    OrderForm::Ask();
}

void OrderHeaderForm::applyParameters() {
    VCO.clear();
    // The row is looked up under the key a cleared buffer holds. When that fails, clearing again
    // removes leftovers, and both parameters read as no: the annexes are hidden and nothing is
    // locked.
    if (VCO.fetch(VCOTable::VCOLLAVE) != errc::NoError) VCO.clear();
    if (!annexesShown()) {
        // Hidden, not cleared: the row keeps its annexes when it is saved.
        for (const Annex& a : kAnnexes) hide(QLatin1String(a.entry));
        hide(QStringLiteral("?String5"));
    }
    // The lock keeps what a generated order took from its requisition; a new order typed in
    // here has nothing to keep and needs its supplier, buyer, date and type.
    if (complementMode() && request() != InsertRecord) {
        // Prompts and look-up buttons are listed beside their entries, since a button left enabled
        // could still change a locked value. Other entries, such as the payment form and the
        // carrier, stay open.
        for (const char* name :
             {"?OCP:IDTERCERO:PROMPT", "?OCP:IDTERCERO", "?CallLookup:12", "?OCP:COMPRADOR:PROMPT",
              "?OCP:COMPRADOR", "?CallLookup:10", "?OCP:F_EMISION:PROMPT", "?OCP:F_EMISION",
              "?Button16", "?OCP:TIPO_REQ"})
            disable(QLatin1String(name));
    }
}

EventResult OrderHeaderForm::TakeAccepted(const QString& control) {
    if (control.compare(kPrintAuthorisation, Qt::CaseInsensitive) != 0)
        return OrderForm::TakeAccepted(control);
    // Nothing is to be saved under these requests, so neither the tick nor the order's state
    // reaches the buffer.
    if (request() == ViewRecord || request() == DeleteRecord) return EventResult::Handled;
    // The tick must be in OCP.IND_IMP before the next line reads it, or the state would follow the
    // previous value.
    takeScreenValue(kPrintAuthorisation);
    // Runs for clearing the box as well as ticking it; the new state is worked out from the
    // current one and the tick.
    OCP.TRAMITE = stateAfterPrintAuthorisation(OCP.TRAMITE, OCP.IND_IMP == "1");
    return EventResult::Handled;
}

int OrderHeaderForm::AddRecord() {
    // The number is drawn in the insert's transaction: an insert that fails gives it back.
    int code = errc::NoError;
    bool seriesFailed = false;
    QString failure;
    {
        Transaction transaction;
        // Without a transaction no number is drawn, since a failed insert could not give it back.
        const QString number = transaction.ok() ? shell::OrderNumbering::drawNumber() : QString();
        if (!transaction.ok()) {
            failure = transaction.error();
            code = errc::FileSystemError;
        } else if (clip(number).isEmpty()) {
            // An empty number means the series supplied none. It has its own flag because its
            // message names the prefix to look at.
            seriesFailed = true;
            code = errc::RecordNotAvailable;
        } else {
            // Kept so that a failed save puts back what the screen showed, not a number that has
            // been rolled back.
            const QString shown = OCP.NRO_OC.str();
            OCP.NRO_OC = number;
            // A failure in here is reported to the error manager by the method itself, so
            // `failure` stays empty and no second message appears below.
            code = insertUnderFreeConsecutive();
            if (code == errc::NoError && !transaction.commit()) {
                failure = transaction.error();
                code = errc::FileSystemError;
            }
            if (code != errc::NoError) OCP.NRO_OC = shown;
        }
    }  // rolled back here unless committed
    // Messages wait until the transaction has ended.
    if (seriesFailed)
        message(QStringLiteral("Revise Consecutivos para Prefijo ") + clip(GLO.PREFIJOCNS),
                QStringLiteral(" Revise GCSP"), Icon::Exclamation, button::Ok, button::Ok);
    else if (!failure.isEmpty())
        message(failure, kProcess, Icon::Exclamation, button::Ok, button::Ok);
    return code;
}

// Inserts the header through the numbering, which may change the consecutive, and reports a
// failure. The caller owns the transaction and commits it.
int OrderHeaderForm::insertUnderFreeConsecutive() {
    // An order typed in while another window made one under the same consecutive gets the same
    // count the generation gives it; nothing waits inside the transaction.
    const QString primed = OCP.CNSOCP.str();
    const shell::OrderNumbering::Insert insert = numbering_.insertHeader(consecutive_);
    if (insert.code == errc::NoError) return insert.code;
    // The failed attempt may have left another consecutive in the buffer; the primed one goes back
    // so that a later try starts from it.
    OCP.CNSOCP = primed;
    // A table without an error manager gets no message here, only the returned code.
    if (ErrorManager* errors = FileManager::errorsFor(OCP.def())) {
        // A duplicate key is told with the standard text alone; other failures also carry what the
        // table and the server said.
        if (insert.code == errc::DuplicateKey)
            errors->throwFile(OCP.name(), QStringLiteral("Add"), errc::DuplicateKey,
                              errorTextFor(errc::DuplicateKey), QString());
        else
            errors->throwFile(OCP.name(), QStringLiteral("Add"), insert.code,
                              OCP.access().errorText(), OCP.access().fileError());
    }
    return insert.code;
}

int OrderHeaderForm::PutRecord() {
    // Compares a column's present value with the one read when the form opened. A value typed over
    // and then typed back counts as unchanged.
    const auto changed = [this](const auto& member) {
        const int c = OCP.columnOf(&member);
        return OCP.value(c) != asRead().at(static_cast<size_t>(c));
    };
    // These three columns together are what numberTaken searches by. If none differs, the order
    // keeps its own number and the search is skipped.
    const bool renamed = changed(OCP.COMPANIA) || changed(OCP.BODEGA) || changed(OCP.NRO_OC);
    int code = errc::NoError;
    bool taken = false;
    QString failure;
    {
        Transaction transaction;
        if (!transaction.ok()) {
            failure = transaction.error();
            code = errc::FileSystemError;
        } else if (renamed && ((taken = numberTaken(&failure)) || !failure.isEmpty())) {
            // numberTaken returns false both for a free number and for a failed search, so the
            // condition also looks at `failure`; without that, a failed search would let the
            // rename through.
            code = taken ? errc::DuplicateKey : errc::FileSystemError;
        } else {
            // When the write itself fails, `failure` stays empty and this method shows no message
            // of its own.
            code = OrderForm::PutRecord();
            if (code == errc::NoError && !transaction.commit()) {
                failure = transaction.error();
                code = errc::FileSystemError;
            }
        }
    }  // rolled back here unless committed
    // Messages wait until the transaction has ended.
    if (taken) {
        message(QStringLiteral("Ya existe la orden de compra ") + clip(OCP.NRO_OC) +
                    QStringLiteral(" en la bodega ") + clip(OCP.BODEGA),
                kProcess, Icon::Exclamation, button::Ok, button::Ok);
        // The cursor goes to the number, although a changed warehouse or company may equally have
        // caused the clash.
        select(QStringLiteral("?OCP:NRO_OC"));
    } else if (!failure.isEmpty()) {
        message(failure, kProcess, Icon::Exclamation, button::Ok, button::Ok);
    }
    return code;
}

// The order of the two steps matters: the number is held first and searched for afterwards.
// Searching first would leave a gap in which another host could take it. It needs the transaction
// PutRecord has opened.
bool OrderHeaderForm::numberTaken(QString* error) {
    // Another host renaming an order to this number waits here until this transaction ends.
    if (!shell::OrderNumbering::holdNumber(OCP.COMPANIA.str(), OCP.BODEGA.str(),
                                           OCP.NRO_OC.str())) {
        *error = failureText(lastStatementError());
        return false;
    }
    OCPTable other;  // a buffer of its own: OCP holds the edited order
    // The order's own consecutive is excluded, so it cannot be found as its own duplicate.
    other.access().sql(QStringLiteral("SELECT CNSOCP FROM OCP WHERE COMPANIA = ? AND BODEGA = ? "
                                      "AND NRO_OC = ? AND CNSOCP <> ?"),
                       {OCP.COMPANIA.str(), OCP.BODEGA.str(), OCP.NRO_OC.str(), OCP.CNSOCP.str()});
    if (other.access().errorCode() != errc::NoError) {
        *error = other.access().fileError().isEmpty() ? other.access().errorText()
                                                      : other.access().fileError();
        return false;
    }
    // One row is enough to refuse the number, so the rest of the result is not read.
    const bool found = other.next() == errc::NoError;
    other.access().close();
    return found;
}

// Uses the shared OCPI buffer, so a line that is found replaces the row held there. One row
// settles the answer, and the statement is closed straight away.
bool OrderHeaderForm::hasLines() {
    OCPI.access().sql(QStringLiteral("SELECT CNSOCP FROM OCPI WHERE CNSOCP = ?"),
                      {OCP.CNSOCP.str()});
    const bool found = OCPI.next() == errc::NoError;
    OCPI.access().close();
    return found;
}

EventResult OrderHeaderForm::TakeCompleted() {
    // Refuses before the base starts the deletion. DeleteRelated repeats the test, as lines can
    // still be added after this point.
    if (request() == DeleteRecord && hasLines()) {
        message(QStringLiteral("La orden tiene items: borre primero sus items"), kProcess,
                Icon::Exclamation, button::Ok, button::Ok);
        // The caller must see a cancelled request, because the order still exists.
        setResponse(RequestCancelled);
        post(EventKind::CloseWindow);
        return EventResult::Handled;
    }
    return OrderForm::TakeCompleted();
}

bool OrderHeaderForm::DeleteRelated(QString* error) {
    // Asked again inside the transaction: a line added since the question refuses it too.
    if (hasLines()) {
        *error = QStringLiteral("La orden tiene items: borre primero sus items");
        // Returned without touching the base's step flag, so DeletionFailed treats this as the
        // form's own refusal.
        return false;
    }
    // An order without lines can still have imputations. They go before the caller's step, and an
    // error here keeps that step from running.
    const StatementOutcome imputations =
        runBoundStatement(QStringLiteral("DELETE FROM OCPC WHERE CNSOCP = ?"), {OCP.CNSOCP.str()});
    if (!imputations.ok) {
        *error = imputations.error;
        return false;
    }
    // The step set by the caller comes last, once the form's own conditions are met; its failure
    // is the one that sets the base's flag.
    return OrderForm::DeleteRelated(error);
}

// Takes no order as an argument, since the form works on the shared OCP buffer.
void FRMOCP() { shell::runProcedure<OrderHeaderForm>(); }

}  // namespace norva::orders
