// The cost imputation form: its window, the numbering of a new imputation and the description
// of the row's imputation code.
#include "norva/orders/cost_imputation_form.h"

#include "norva/shell/module_window.h"
#include "platform/core/file_manager.h"
#include "siblings/joldac/joldac.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::orders {

using namespace suite;

namespace {

// Edits one OCPC row, a cost charged to the order held in the OCP buffer, so that buffer must
// stand on the order before the form runs. The window is built as data and handed to the base
// form. For a new row, PrimeFields proposes a number and keeps it for AddRecord to pass on with
// the insert. Ask loads the code's description before the base takes over, and the check and
// look-up hooks refresh it through showDescription.
const QString kProcess = QStringLiteral("Norva:FrmOCPC");
const QString kDescription = QStringLiteral("LOC:DSCIPT");

}  // namespace

WindowDescription costImputationWindow() {
    WindowDescription d;
    d.process = kProcess;
    d.title = QStringLiteral("Costos e Impuestos");
    d.helpId = kProcess;
    d.table = column(&OCPCTable::CNSOCP);
    d.width = 560;
    d.height = 330;

    d.sheet(QStringLiteral("?CurrentTab"));
    d.tab(QStringLiteral("?Tab:1"), QStringLiteral("General"));
    d.display("?OCP:NRO_OC", column(&OCPTable::NRO_OC), "@s16")
        .withAccessibleName("Orden de Compra");
    d.display("?OCP:IDTERCERO", column(&OCPTable::IDTERCERO), "@s20")
        .withAccessibleName("Proveedor");
    // Shown from the PRO buffer, which nothing here loads: OrderBrowse::Run reads the order's
    // supplier into it before the form opens.
    d.display("?PRO:RAZONSOCIAL", column(&PROTable::RAZONSOCIAL), "@s60")
        .withAccessibleName("Razón Social");
    d.entry("?OCPC:ITEM_OCPC", "Item Costo :", column(&OCPCTable::ITEM_OCPC), "@s4")
        .withHint("Consecutivo de Item")
        .withTip("CONSECUTIVO DEL COSTO");
    // The code's first column is the working company, primed again on every check.
    d.entry("?OCPC:IMPUTACION", "Imputacion :", column(&OCPCTable::IMPUTACION), "@s16")
        .withHint("Código del Articulo")
        .withTip("Imputacion del Costo")
        .withLookup("?CallLookup",
                    {column(&IPFTable::CODIGO),
                     IPFTable::IPFLLAVE,
                     {{column(&IPFTable::COMPANIA), [] { return QVariant(GLO.CIAUSR.str()); }}},
                     lookup(1, QStringLiteral("JOLDAC:SLCIPFCT"), &JOLDAC_SLCIPFCT)});
    d.entry("?OCPC:COSTO", "Valor Costo :", column(&OCPCTable::COSTO), "@n-12.2")
        .withHint("Costo 1")
        .withTip("Valor Costo");
    d.display("?LOC:DSCIPT", local(kDescription), "@s45")
        .withAccessibleName("Descripción de la Imputación");
    d.endSheet();
    d.button("?OK", "&Aceptar").withIcon("Aceptar.ICO").withRole(ButtonRole::Ok);
    d.button("?Cancel", "&Cancelar").withIcon("cancelar.ico").withRole(ButtonRole::Cancel);
    d.button("?Help", "A&yuda").withIcon("Ayuda.ico");

    // This form's field rules are kept under an empty table name.
    d.fieldRulesTable = QString();
    return d;
}

CostImputationForm::CostImputationForm()
    : OrderForm(OCPC, costImputationWindow(),
                {QStringLiteral("View Record"), QStringLiteral("Adding a OCI Record"),
                 QStringLiteral("Changing a OCI Record")}) {
    setNumberEntry(QStringLiteral("?OCPC:ITEM_OCPC"), OCPC.columnOf(&OCPC.ITEM_OCPC));
}

void CostImputationForm::PrimeFields() {
    // The order's imputations in key order, counted, with the numbers they hold.
    int count = 0;
    QStringList taken;
    OCPC.clear();
    OCPC.CNSOCP = OCP.CNSOCP;
    OCPC.set(OCPCTable::OCPCLLAVE);
    // The key read runs on into the next order's rows, so the CNSOCP test ends the loop as much as
    // the end of the file does.
    while (OCPC.next() == errc::NoError && OCPC.CNSOCP == OCP.CNSOCP) {
        ++count;
        taken << OCPC.ITEM_OCPC.str();
    }
    OCPC.access().close();
    // The loop leaves the last row read in the buffer, possibly another order's; without this
    // clear its values would show up in the new imputation.
    OCPC.clear();
    OCPC.CNSOCP = OCP.CNSOCP;
    // The count alone is not enough once rows were deleted: items 1, 2 and 4 count three, and the
    // number after three is already held.
    OCPC.ITEM_OCPC = nextLineNumber(count, taken);
    primedNumber_ = OCPC.ITEM_OCPC.str();
}

int CostImputationForm::AddRecord() {
    return addToOrder(OCPC.columnOf(&OCPC.ITEM_OCPC), primedNumber_,
                      QStringLiteral("SELECT ITEM_OCPC FROM OCPC WHERE CNSOCP = ?"));
}

void CostImputationForm::Ask() {
    IPF.clear();
    IPF.COMPANIA = GLO.CIAUSR;
    IPF.CODIGO = OCPC.IMPUTACION;
    // A code that is not found blanks the whole buffer, company included, which is why COMPANIA is
    // set again below.
    if (IPF.fetch(IPFTable::IPFLLAVE) != errc::NoError) IPF.clear();
    // 46 is the 45 characters the "@s45" display shows plus the terminator.
    setLocal(kDescription, cutCString(IPF.DESCRIPCION.str(), 46));
    // Primed for the look-up.
    IPF.COMPANIA = GLO.CIAUSR;
    redisplay();
    OrderForm::Ask();
}

void CostImputationForm::AfterCheck(const QString& entry, bool) {
    if (entry.compare(QLatin1String("?OCPC:IMPUTACION"), Qt::CaseInsensitive) == 0)
        showDescription();
}

// The response is not looked at: after a cancelled look-up the code still in the row is simply
// read again.
void CostImputationForm::AfterLookup(const QString& entry, Long) {
    if (entry.compare(QLatin1String("?OCPC:IMPUTACION"), Qt::CaseInsensitive) == 0)
        showDescription();
}

void CostImputationForm::showDescription() {
    // Read apart from the IPF buffer, which stays primed for the look-up.
    IPFTable row;
    row.COMPANIA = GLO.CIAUSR;
    row.CODIGO = OCPC.IMPUTACION;
    // Any failed read, not just a missing row, gives an empty description, so the previous code's
    // text never stays on screen.
    const QString description =
        row.tryFetch(IPFTable::IPFLLAVE) == errc::NoError ? row.DESCRIPCION.str() : QString();
    setLocal(kDescription, cutCString(description, 46));
    setText(QStringLiteral("?LOC:DSCIPT"), clip(local(kDescription).toString()));
}

void FRMOCPC() { shell::runProcedure<CostImputationForm>(); }

}  // namespace norva::orders
