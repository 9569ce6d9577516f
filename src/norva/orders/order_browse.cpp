// The order browse: its description, its lists, its buttons and what follows a form.
#include "norva/orders/order_browse.h"

#include <QCheckBox>
#include <QHash>
#include <QLineEdit>
#include <memory>
#include <optional>

#include "norva/orders/bound_statement.h"
#include "norva/orders/cascade.h"
#include "norva/orders/cost_imputation_form.h"
#include "norva/orders/imputation_rebuild.h"
#include "norva/orders/order_header_form.h"
#include "norva/orders/order_item_form.h"
#include "norva/requisitions/requisition_selection.h"
#include "norva/shell/access_gate.h"
#include "norva/shell/deletion_step.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "platform/ui/lookup_protocol.h"
#include "platform/ui/window_description.h"
#include "services/ruska/ruska.h"
#include "siblings/jolda1/jolda1.h"
#include "suite/globals.h"

namespace norva::orders {

using namespace suite;

namespace {

// Builds and runs a window that lists purchase orders with the items and cost imputations of the
// selected one. orderBrowseWindow() describes the controls, the constructor builds them and ties
// each list to its form, and Init() picks the mode and sets the first filter. Run() opens a form
// after saving the current item and noting the request and form; afterwards the list's
// ResetFromAsk() leads to the order's total and, for items, to the stock checks, which rely on
// what Run() noted. The methods share the table buffers OCP, OCPI and PRO, so the sequence of
// copies, fetches and rereads matters.
const QString kProcess = QStringLiteral("Norva:BrwOCP");
const QString kBuyerFilter = QStringLiteral("LOC:IND_COMPRADOR");
const QString kBuyer = QStringLiteral("LOC:COMPRADOR");
const QString kSupplierName = QStringLiteral("PRO:RAZONSOCIAL");

// Kept apart from the line buttons because showButtons() hides only those when no order is
// selected: an order can still be inserted into an empty list.
const char* const kOrderButtons[] = {"?Insert:2", "?Change:2", "?Delete:2"};
const char* const kLineButtons[] = {"?Insert",   "?Change",   "?Delete",
                                    "?Insert:3", "?Change:3", "?Delete:3"};

// Held in a function-local static, so it exists from the first call on, whichever caller comes
// first. While it is empty, checkStock() calls the library's function.
OrderBrowse::ExistenceCheck& existenceCheck() {
    static OrderBrowse::ExistenceCheck check;
    return check;
}

/// The browse's controls in window order: the order list and its buttons, the items and costs
/// sheets with their buttons, and the locator tabs with the buyer filter.
WindowDescription orderBrowseWindow() {
    WindowDescription d;
    d.process = kProcess;
    d.title = QStringLiteral("Complementa Ordenes de Compra");
    d.helpId = kProcess;
    // Room for the lists whole on a 1440 x 900 screen; the lists take what the window gains.
    d.width = 1400;
    d.height = 850;
    auto company = [] { return clip(GLO.CIAUSR); };
    auto warehouse = [] { return clip(GLO.BODEGA); };
    auto inWorkingWarehouse = [&](Key key) {
        return ListOrder::by(key)
            .withRange(column(&OCPTable::COMPANIA), company)
            .withRange(column(&OCPTable::BODEGA), warehouse);
    };

    d.button(QStringLiteral("?Button13"), QStringLiteral("De Cargo Requisicion"));
    ControlDesc& orders = d.list(QStringLiteral("?Browse:1"), column(&OCPTable::CNSOCP))
                              .withAccessibleName(QStringLiteral("Ordenes de Compra"));
    orders.stretch = 3;
    orders.rows = 8;
    orders.columns = {
        ListColumn::of("Orden de Compra", "@s16", 23, column(&OCPTable::NRO_OC)),
        ListColumn::of("Proveedor", "@s20", 59, column(&OCPTable::IDTERCERO)),
        ListColumn::ofField("Razón Social", "@s60", 124, kSupplierName),
        ListColumn::of("Emisión", "@d6.", 31, column(&OCPTable::F_EMISION)).inGroup("Fecha"),
        ListColumn::of("Comprador", "@s20", 61, column(&OCPTable::COMPRADOR)),
        ListColumn::of("Tramite", "@s1", 11, column(&OCPTable::TRAMITE)),
        ListColumn::of("Tipo Req", "@s1", 10, column(&OCPTable::TIPO_REQ)),
        ListColumn::of("Ordenada", "@n14.2", 56, column(&OCPTable::QT_OC), Qt::AlignRight)
            .inGroup("Cantidades"),
        ListColumn::of("Recibida", "@n14.2", 56, column(&OCPTable::QT_RECIBIDA), Qt::AlignRight)
            .inGroup("Cantidades"),
        ListColumn::of("Bodega", "@s2", 8, column(&OCPTable::BODEGA)),
        ListColumn::of("CNSOCP", "@s40", 160, column(&OCPTable::CNSOCP)),
    };
    // Tab 1 (and any other) orders by number, tab 2 by supplier, tab 3 by buyer, each within the
    // working company and warehouse, so that every locator searches its own column there.
    orders.orders = {inWorkingWarehouse(OCPTable::OCPLLAVE).withEntryLocator("?OCP:NRO_OC"),
                     inWorkingWarehouse(OCPTable::OCPLLAVE4).withEntryLocator("?OCP:IDTERCERO"),
                     inWorkingWarehouse(OCPTable::OCPLLAVE1).withEntryLocator("?OCP:COMPRADOR")};
    orders.tabs = QStringLiteral("?CurrentTab");
    orders.orderOfTab = {1, 2, 3};
    d.button(QStringLiteral("?Select:2"), QStringLiteral("&Seleccionar"))
        .withIcon(QStringLiteral("select.ico"))
        .forList(QStringLiteral("?Browse:1"), BrowseAction::Select);
    d.button(QStringLiteral("?Close"), QStringLiteral("Salir"))
        .withIcon(QStringLiteral("Exits.ico"))
        .withRole(ButtonRole::Close);
    d.button(QStringLiteral("?Help"), QStringLiteral("Ayuda"))
        .withIcon(QStringLiteral("Ayuda.ico"));

    d.sheet(QStringLiteral("?Sheet2")).stretch = 2;
    d.tab(QStringLiteral("?Tab4"), QStringLiteral("Items"));
    ControlDesc& items = d.list(QStringLiteral("?List"), column(&OCPITable::CNSOCP))
                             .withAccessibleName(QStringLiteral("Items"));
    items.rows = 8;
    items.columns = {
        ListColumn::of("Item", "@s4", 21, column(&OCPITable::ITEM_OC)),
        ListColumn::of("Articulo", "@s16", 64, column(&OCPITable::ARTICULO)),
        ListColumn::of("Ordenada", "@n12.2", 48, column(&OCPITable::Q_OC), Qt::AlignRight)
            .inGroup("Cantidades"),
        ListColumn::of("Recibida", "@n12.2", 48, column(&OCPITable::Q_RECIBIDA), Qt::AlignRight)
            .inGroup("Cantidades"),
        ListColumn::of("Und Cial", "@s4", 16, column(&OCPITable::UNDCIAL)),
        ListColumn::of("Unitario", "@n13.2", 52, column(&OCPITable::PCIO_UNT), Qt::AlignRight),
        ListColumn::of("Moneda", "@s3", 12, column(&OCPITable::MONEDA)),
        ListColumn::of("Nro C", "@s40", 160, column(&OCPITable::CNSCTZ)),
    };
    items.orders = {ListOrder::by(OCPITable::OCPILLAVE).withStepLocator()};
    items.parentList = QStringLiteral("?Browse:1");
    items.parentColumns = {{column(&OCPITable::CNSOCP), column(&OCPTable::CNSOCP)}};
    // Each list's buttons stand in a frame that names what they act on, so that the two rows
    // on the Items tab are told apart on screen and by a screen reader.
    const auto listButtons = [&d](const QString& suffix, const QString& list,
                                  const QString& frame) {
        d.button("?Insert" + suffix, QStringLiteral("&Insertar"))
            .withIcon(QStringLiteral("A.ICO"))
            .forList(list, BrowseAction::Insert)
            .inFrame(frame);
        d.button("?Change" + suffix, QStringLiteral("&Cambiar"))
            .withIcon(QStringLiteral("c.ico"))
            .forList(list, BrowseAction::Change)
            .inFrame(frame);
        d.button("?Delete" + suffix, QStringLiteral("&Borrar"))
            .withIcon(QStringLiteral("b.ico"))
            .forList(list, BrowseAction::Delete)
            .inFrame(frame);
    };
    listButtons(QStringLiteral(":2"), QStringLiteral("?Browse:1"), QStringLiteral("Orden"));
    d.button(QStringLiteral("?Button16"), QStringLiteral("Calcular Iva"));
    listButtons(QString(), QStringLiteral("?List"), QStringLiteral("Item"));
    d.entry(QStringLiteral("?OCPI:DESCRIPCION"), QString(), column(&OCPITable::DESCRIPCION),
            QStringLiteral("@s60"))
        .withAccessibleName(QStringLiteral("Descripción del Item"));
    d.button(QStringLiteral("?Refrescar"), QStringLiteral("&Refrescar"))
        .withIcon(QStringLiteral("Check1.ico"));
    d.endSheet();

    // The costs stand beside the items: both lists show their rows in the window's height.
    ControlDesc& costs = d.sheet(QStringLiteral("?Sheet3"));
    costs.stretch = 1;
    costs.beside = true;
    d.tab(QStringLiteral("?Tab5"), QStringLiteral("Costos"));
    ControlDesc& imputations = d.list(QStringLiteral("?List:2"), column(&OCPCTable::CNSOCP))
                                   .withAccessibleName(QStringLiteral("Costos"));
    imputations.rows = 8;
    imputations.columns = {
        ListColumn::of("Item C", "@s4", 19, column(&OCPCTable::ITEM_OCPC)),
        ListColumn::of("Imputacion del Costo", "@s16", 64, column(&OCPCTable::IMPUTACION)),
        ListColumn::of("Valor Costo", "@n-12.2", 51, column(&OCPCTable::COSTO), Qt::AlignRight),
    };
    imputations.orders = {ListOrder::by(OCPCTable::OCPCLLAVE).withStepLocator()};
    imputations.parentList = QStringLiteral("?Browse:1");
    imputations.parentColumns = {{column(&OCPCTable::CNSOCP), column(&OCPTable::CNSOCP)}};
    listButtons(QStringLiteral(":3"), QStringLiteral("?List:2"), QStringLiteral("Costo"));
    d.endSheet();

    d.sheet(QStringLiteral("?CurrentTab")).stretch = 0;
    d.tab(QStringLiteral("?Tab1"), QStringLiteral("Por Orden de Compra"));
    d.entry(QStringLiteral("?OCP:NRO_OC"), QStringLiteral("Nro. :"), column(&OCPTable::NRO_OC),
            QStringLiteral("@s16"))
        .withHint(QStringLiteral("Número de la Orden de Compra"));
    d.check(QStringLiteral("?LOC:IND_COMPRADOR"), QStringLiteral("Por Comprador "),
            local(kBuyerFilter), 1, 0);
    d.entry(QStringLiteral("?LOC:COMPRADOR"), QStringLiteral("Comprador :"), local(kBuyer),
            QStringLiteral("@s20"))
        .withLookup(QStringLiteral("?CallLookup"),
                    {column(&FUNTable::CODIGO),
                     FUNTable::FUNLLAVE,
                     {},
                     lookup(OrderBrowse::kBuyerLookup, QStringLiteral("JOLDA1:SLCFUNCATG"),
                            &JOLDA1_SLCFUNCATG)});
    d.tab(QStringLiteral("?Tab2"), QStringLiteral("Por Proveedor"));
    d.entry(QStringLiteral("?OCP:IDTERCERO"), QStringLiteral("Proveedor :"),
            column(&OCPTable::IDTERCERO), QStringLiteral("@s20"))
        .withHint(QStringLiteral("Código del Proveedor"));
    d.tab(QStringLiteral("?Tab3"), QStringLiteral("Por Comprador"));
    d.entry(QStringLiteral("?OCP:COMPRADOR"), QStringLiteral("Comprador :"),
            column(&OCPTable::COMPRADOR), QStringLiteral("@s20"))
        .withHint(QStringLiteral("Comprador Autorizado"));
    d.endSheet();

    d.controlQueue = {"?Button13",      "?Select:2",   "?Close",         "?Help",
                      "?Insert:2",      "?Change:2",   "?Delete:2",      "?Button16",
                      "?Insert",        "?Change",     "?Delete",        "?Refrescar",
                      "?Insert:3",      "?Change:3",   "?Delete:3",      "?OCP:NRO_OC",
                      "?LOC:COMPRADOR", "?CallLookup", "?OCP:IDTERCERO", "?OCP:COMPRADOR"};
    return d;
}

/// A text for the existence check's arguments.
QByteArray utf8(const QString& text) { return clip(text).toUtf8(); }

}  // namespace

// ---- Lists

OrderList::OrderList(OrderBrowse& window)
    : Browse(window, QStringLiteral("?Browse:1"), OCP), owner_(window) {}

// Must accept the same rows as the condition in ValidateOnServer(): a received quantity of 0
// passes, one of 5 does not. If only one of the two is changed, the stricter one decides what is
// listed.
bool OrderList::ValidateRecord() {
    // Only orders with nothing received yet.
    return OCP.QT_RECIBIDA <= 0;
}

QString OrderList::ValidateOnServer() {
    // The server skips what the row admission would, so a page is read in one go.
    return QStringLiteral("QT_RECIBIDA <= 0");
}

void OrderList::SetQueueRecord(BrowseRow& row) {
    // Each row's supplier is looked up with its page's (SetQueueRecords); a supplier that is
    // not there shows blank.
    row.setField(kSupplierName, QString());
}

// Works in three steps: collects the page's distinct supplier codes, reads their names into a
// hash, then gives each row the name for its code. It leaves PRO on whatever was read last, which
// is why Run() fetches the order's supplier again.
void OrderList::SetQueueRecords(std::span<BrowseRow> rows) {
    const int supplierColumn = OCP.columnOf(&OCP.IDTERCERO);
    QStringList suppliers;
    for (const BrowseRow& row : rows) {
        const QString code = row.raw[static_cast<size_t>(supplierColumn)].toString();
        // A supplier with several orders on the page is asked for once.
        if (!suppliers.contains(code)) suppliers << code;
    }
    // The same statement serves pages of about the same number of suppliers: the list of
    // values is filled up to a multiple of eight with the last one.
    QStringList values = suppliers;
    while (values.size() % 8 != 0) values << values.back();
    // One marker for each value, after the filling: 3 suppliers give 8 markers and 9 give 16. The
    // repeated last code adds no rows, as IN matches a supplier once however often its code is
    // listed.
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
    QVariantList bound;
    for (const QString& value : values) bound << value;
    // The codes are bound, not written into the text, so the statement differs only by its number
    // of markers.
    PRO.access().sql(QStringLiteral("SELECT IDTERCERO, RAZONSOCIAL FROM PRO WHERE IDTERCERO IN (") +
                         marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                     bound);
    QHash<QString, QString> names;
    if (clip(PRO.access().errorText()).isEmpty()) {
        while (PRO.next() == 0) names.insert(PRO.IDTERCERO.str(), PRO.RAZONSOCIAL.str());
    } else {
        // Read one by one when the statement is refused.
        for (const QString& code : suppliers) {
            // The buffer is cleared so that nothing from the previous supplier stays in it. Only a
            // successful fetch adds a name.
            PRO.clear();
            PRO.IDTERCERO = code;
            if (PRO.tryFetch(PROTable::PROLLAVE) == errc::NoError)
                names.insert(code, PRO.RAZONSOCIAL.str());
        }
    }
    // A code without an entry in the hash yields an empty string, so a supplier that was not found
    // leaves the cell blank.
    for (BrowseRow& row : rows)
        row.setField(kSupplierName,
                     names.value(row.raw[static_cast<size_t>(supplierColumn)].toString()));
}

// Passes false because the base call below rereads the list itself. Rereading inside
// recomputeTotal() as well would do the work twice and could move the buffer off the form's row.
void OrderList::ResetFromAsk(Long request, Long response) {
    // The list rereads at the row the form left in the buffer.
    owner_.recomputeTotal(false);
    Browse::ResetFromAsk(request, response);
}

ItemList::ItemList(OrderBrowse& window)
    : Browse(window, QStringLiteral("?List"), OCPI), owner_(window) {}

void ItemList::ResetFromAsk(Long request, Long response) {
    // Rereading the orders rereads the items too: the item the form left is kept for the
    // list's own rereading, which starts at it.
    OCPITable left;
    // A copy in a local table is needed because afterItemForm() ends by rereading the orders,
    // which refills OCPI. The stock checks inside it still see the form's values, since the copy
    // is put back only afterwards.
    left.copyFrom(OCPI);
    owner_.afterItemForm(response);
    OCPI.copyFrom(left);
    Browse::ResetFromAsk(request, response);
}

// ---- Window

OrderBrowse::OrderBrowse()
    : shell::ModuleWindow(kProcess),
      orders_(*this),
      items_(*this),
      imputations_(*this, QStringLiteral("?List:2"), OCPC) {
    build(orderBrowseWindow());
    for (const char* name : kOrderButtons) shownButtons_.push_back({name, control(name)});
    for (const char* name : kLineButtons) shownButtons_.push_back({name, control(name), true});
    shownButtons_.push_back({"?Button13", control("?Button13"), false, true});
    // The selected item's description is shown, not edited here.
    description_ = qobject_cast<QLineEdit*>(control(QStringLiteral("?OCPI:DESCRIPCION")));
    if (description_) description_->setReadOnly(true);
    orders_.setFormProcedure(kOrderForm);
    items_.setFormProcedure(kItemForm);
    imputations_.setFormProcedure(kImputationForm);
    setProcedure(kOrderForm, &FRMOCP);
    setProcedure(kItemForm, &FRMOCPI);
    setProcedure(kImputationForm, &FRMOCPC);
}

OrderBrowse::~OrderBrowse() = default;

// The check is shared by the whole program, not held by one window, so a replacement stays in
// force until it is set again.
void OrderBrowse::setExistenceCheck(ExistenceCheck check) { existenceCheck() = std::move(check); }

bool OrderBrowse::Init() {
    if (!shell::ModuleWindow::Init()) return false;
    OCP.COMPANIA = GLO.CIAUSR;
    OCP.BODEGA = GLO.BODEGA;
    VCO.clear();
    if (VCO.tryFetch(VCOTable::VCOLLAVE) != errc::NoError) VCO.clear();
    complement_ = clip(VCO.COMPLEMENTA) == QLatin1String("1");
    // Title and change button by mode, before the loop runs.
    setTitle(complement_ ? QStringLiteral("Complementa Ordenes de Compra")
                         : QStringLiteral("Ordenes de Compra"));
    setText(QStringLiteral("?Change:2"),
            complement_ ? QStringLiteral("Complementar") : QStringLiteral("Cambiar"));
    if (complement_) hide(QStringLiteral("?Button13"));
    setLocal(kBuyerFilter, 0);
    setLocal(kBuyer, QString());
    redisplay();
    showBuyerFilter();
    // A window opened to view has no update buttons on its lists; shown again by the events,
    // they stay without effect.
    if (request() == ViewRecord) {
        for (const char* name : kOrderButtons) disable(QLatin1String(name));
        for (const char* name : kLineButtons) disable(QLatin1String(name));
    }
    applyFilter();
    return true;
}

void OrderBrowse::applyFilter() {
    // Company, warehouse and state always apply; the buyer is added only while the check box value
    // is 1. TRAMITE is compared as text, since the limit is passed as a string. Each value goes
    // through FNSQLFMT before it joins the statement.
    filter_ = QStringLiteral("COMPANIA = ") + ruska::FNSQLFMT(clip(GLO.CIAUSR)) +
              QStringLiteral(" AND ") + QStringLiteral("BODEGA = ") +
              ruska::FNSQLFMT(clip(GLO.BODEGA)) + QStringLiteral(" AND ") +
              QStringLiteral("TRAMITE <= ") + ruska::FNSQLFMT(QStringLiteral("3"));
    if (local(kBuyerFilter).toInt() == 1)
        filter_ += QStringLiteral(" AND COMPRADOR = ") + ruska::FNSQLFMT(local(kBuyer).toString());
    orders_.setFilter(filter_);
    // The list receives the filter in any case, but is reread only when the window is already
    // open. Init() can therefore set the first filter through this same method.
    if (isOpen()) refreshAll();
}

void OrderBrowse::refreshAll() {
    // The item and imputation lists follow the order list's selection.
    orders_.resetFromFile();
    Reset();
}

void OrderBrowse::showBuyerFilter() {
    setVisible(QStringLiteral("?LOC:COMPRADOR"), local(kBuyerFilter).toInt() == 1);
}

void OrderBrowse::showButtons() {
    // Every event shows the update buttons and ?Button13 again; then the item and imputation
    // buttons go while no order is selected, and ?Button13 in complement mode. Only what
    // changes is touched (a control a rule hid stays hidden).
    const int row = orders_.currentRow();
    // The row number is tested first because -1 must not be used as an index into the queue. A row
    // whose order number is blank also counts as no order.
    const bool noOrder =
        row < 0 ||
        clip(orders_.queue()[static_cast<size_t>(row)].raw[OCP.columnOf(&OCP.NRO_OC)].toString())
            .isEmpty();
    for (const ShownButton& button : shownButtons_) {
        // Line buttons depend on the selection alone. Of the others, only ?Button13 has
        // `generation` set and goes in complement mode; the three order buttons have neither flag
        // and come out as shown.
        const bool shown = button.line ? !noOrder : !(button.generation && complement_);
        // isHidden() equal to `shown` means the widget is in the wrong state: hidden but wanted,
        // or visible but not wanted. A control that was not found has a null pointer and is
        // skipped.
        if (button.widget && button.widget->isHidden() == shown) setVisible(button.name, shown);
    }
    // The selected item's description.
    const int item = items_.currentRow();
    // Cut to 60 characters, the length of the entry's @s60 picture. With no item selected the text
    // is empty.
    const QString description = item < 0 ? QString()
                                         : items_.queue()[static_cast<size_t>(item)]
                                               .raw[OCPI.columnOf(&OCPI.DESCRIPCION)]
                                               .toString()
                                               .left(60);
    // The text is set only when it differs, as this runs after every event. The cursor goes back
    // to the start so that a long description shows its beginning.
    if (description_ && description_->text() != description) {
        description_->setText(description);
        description_->setCursorPosition(0);
    }
}

EventResult OrderBrowse::TakeEvent(const WindowEvent& event) {
    const EventResult result = shell::ModuleWindow::TakeEvent(event);
    showButtons();
    return result;
}

EventResult OrderBrowse::TakeAccepted(const QString& control) {
    if (control == QLatin1String("?Button13")) {
        takeScreenValues();
        requisitions::SLCRQUOCP();
        orders_.resetFromFile();
        Reset();
    } else if (control == QLatin1String("?Button16")) {
        takeScreenValues();
        rebuildImputations();
        refreshAll();
    } else if (control == QLatin1String("?Refrescar")) {
        takeScreenValues();
        applyFilter();
    } else if (control == QLatin1String("?LOC:IND_COMPRADOR")) {
        takeScreenValue(control);
        showBuyerFilter();
        redisplay();
    } else if (control == QLatin1String("?CallLookup")) {
        // The framework's look-up button; a buyer chosen in it rebuilds the filter.
        lookupResponse_ = RequestCancelled;
        lookups()->takeAccepted(control);
        if (lookupResponse_ == RequestCompleted) applyFilter();
    } else {
        return shell::ModuleWindow::TakeAccepted(control);
    }
    return EventResult::Handled;
}

void OrderBrowse::AfterLookup(const QString&, Long response) { lookupResponse_ = response; }

void OrderBrowse::AfterCheck(const QString&, bool) { Reset(); }

Long OrderBrowse::Run(int number, Long request) {
    const shell::AccessGate* gate = shell::gateOf(*this);
    const Long asked = gate ? gate->formRequest(request) : request;
    lastRequest_ = asked;
    lastProcedure_ = number;
    savedItem_.copyFrom(OCPI);
    itemBeforeForm_.copyFrom(OCPI);
    // The forms show the selected order's supplier (row filling left PRO on the last row read).
    PRO.clear();
    PRO.IDTERCERO = OCP.IDTERCERO;
    if (PRO.tryFetch(PROTable::PROLLAVE) != errc::NoError) PRO.clear();

    Long response = RequestCancelled;
    if (this->request() != ViewRecord) {
        // Deleting an item, or an order without items, deletes in the form's own transaction
        // what its deletion entails: the order is locked and its lines' sources read before the
        // row goes, and what they no longer name is given back after.
        std::optional<shell::DeletionStepScope> step;
        if (asked == DeleteRecord && (number == kItemForm || number == kOrderForm)) {
            const DeletionCascade::Kind kind = DeletionCascade::kindOf(OCP.CARGOD);
            const DeletedLine line =
                number == kItemForm ? DeletedLine{OCP.CNSOCP.str(), savedItem_.CNSOCP.str(),
                                                  savedItem_.CNSCTZ.str()}
                                    : DeletedLine{OCP.CNSOCP.str(), OCP.CNSOCP.str(), QString()};
            auto cascade = std::make_shared<DeletionCascade>(kind, line);
            step.emplace([cascade](QString* error) { return cascade->run(error); },
                         [cascade](QString* error) { return cascade->prepare(error); });
        }
        response = shell::ModuleWindow::Run(number, asked);
    }
    GlobalResponse = response;
    Reset();
    return response;
}

void OrderBrowse::afterItemForm(Long response) {
    // Stock is checked only for orders of type S, in either case, whose CARGOD has the value zero.
    // A blank or non-numeric CARGOD also converts to 0 and passes.
    const bool stock = clip(OCP.TIPO_REQ).toUpper() == QLatin1String("S");
    const bool fromQuotation = clip(OCP.CARGOD).toDouble() == 0;
    if (response == RequestCompleted && lastProcedure_ == kItemForm && stock && fromQuotation) {
        switch (lastRequest_) {
            case ChangeRecord: {
                // A new article affects two stocks, so the old one and the new one are both
                // checked. The quantity test below is independent of it: going from 5 to 8 of the
                // same article checks that article alone.
                if (itemBeforeForm_.ARTICULO.str() != OCPI.ARTICULO.str()) {
                    checkStock(savedItem_);
                    checkStock(OCPI);
                }
                if (itemBeforeForm_.Q_OC != OCPI.Q_OC) checkStock(OCPI);
                break;
            }
            case InsertRecord:
                checkStock(OCPI);
                break;
            case DeleteRecord:
                checkStock(savedItem_);  // the item deleted
                break;
            default:
                break;
        }
    }
    // Runs whatever the response was, so a cancelled form also leads to the total being compared
    // and the orders being reread.
    recomputeTotal(true);
}

void OrderBrowse::checkStock(const OCPITable& item) {
    const QDate issued = dayToDate(OCP.F_EMISION);
    const QByteArray warehouse = utf8(OCP.BODEGA), article = utf8(item.ARTICULO);
    // Year and month are passed as zero-filled text: an order issued in March 2024 gives "2024"
    // and "03". An invalid issue date gives "0000" and "00".
    const QByteArray year = format(issued.isValid() ? issued.year() : 0, u"@n04").toUtf8();
    const QByteArray month = format(issued.isValid() ? issued.month() : 0, u"@n02").toUtf8();
    // The structure below holds bare pointers into these arrays, so they are kept in a local that
    // lasts until the call returns. Its initialisers go by position, and the sequence here must
    // stay the same as in RuskafiPlaces.
    const QByteArray places[] = {utf8(item.UBICACION), utf8(item.CCOSTO),  utf8(item.AREA),
                                 utf8(item.DPTO),      utf8(item.GRUPO),   utf8(item.SUBGRUPO),
                                 utf8(item.SECCION),   utf8(item.SUCURSAL)};
    const RuskafiPlaces group{places[0].constData(), places[1].constData(), places[2].constData(),
                              places[3].constData(), places[4].constData(), places[5].constData(),
                              places[6].constData(), places[7].constData()};
    // The answer is not used.
    if (existenceCheck())
        existenceCheck()(warehouse.constData(), article.constData(), year.constData(),
                         month.constData(), &group);
    else
        RUSKAFI_VEREXIST(warehouse.constData(), article.constData(), year.constData(),
                         month.constData(), &group);
}

// Adds up the quantities in the file instead of adjusting the old total, so inserts, changes and
// deletions need no separate treatment.
void OrderBrowse::recomputeTotal(bool refresh) {
    WDUMTable work;
    QString error;
    if (!send(work,
              {QStringLiteral(
                   "SELECT OCPI.Q_OC FROM OCPI  WHERE  OCPI.CNSOCP =  ? ORDER BY OCPI.CNSOCP "),
               {OCP.CNSOCP.str()}},
              &error)) {
        // Leaves before the comparison, so a failed read cannot be taken for a total of 0 and
        // written to the order.
        stop(error);
        return;
    }
    // An order without items keeps the total 0; items of 5 and 7 give 12.
    double total = 0;
    while (work.next() == 0) total += clip(work.VALOR).toDouble();
    if (total != OCP.QT_OC) {
        // Written on the stored row; an order the cascade deleted is not written again.
        OCPTable order;
        // A separate buffer is used so that the fetch does not overwrite OCP, which the lists
        // still need. OCP receives the total only after the write has succeeded, and so does not
        // run ahead of the file.
        order.CNSOCP = OCP.CNSOCP;
        if (!OCP.CNSOCP.isBlank() && order.tryFetch(OCPTable::OCPLLAVE0) == errc::NoError) {
            order.QT_OC = total;
            if (order.change() == errc::NoError) OCP.QT_OC = total;
        }
    }
    if (refresh) orders_.resetFromFile();
}

void OrderBrowse::rebuildImputations() {
    orders_.updateBuffer();
    ImputationRebuild rebuild(
        {OCP.CNSOCP.str(), OCP.COMPANIA.str(), OCP.BODEGA.str(), OCP.IDTERCERO.str()});
    // The rebuild gives the thread back now and then while it reads (the other windows go on,
    // this one keeps painting); this window takes no action meanwhile.
    dialog()->setEnabled(false);
    QString error;
    const bool done = rebuild.run(&error);
    dialog()->setEnabled(true);
    if (done) return;
    if (rebuild.refused())
        message(error, QStringLiteral("Calcular Iva"), Icon::Exclamation, button::Ok, button::Ok);
    else
        stop(error);
}

// ---- The buyer filter's values

void OrderBrowse::takeScreenValue(const QString& name) {
    // Names are compared without regard to case, and a name other than these two is ignored.
    // redisplayField() is the counterpart, from the stored value to the screen.
    if (name.compare(QLatin1String("?LOC:COMPRADOR"), Qt::CaseInsensitive) == 0) {
        setLocal(kBuyer, cutCString(text(name), 21));
    } else if (name.compare(QLatin1String("?LOC:IND_COMPRADOR"), Qt::CaseInsensitive) == 0) {
        auto* box = qobject_cast<QCheckBox*>(control(name));
        // A missing check box counts as not ticked.
        setLocal(kBuyerFilter, box && box->isChecked() ? 1 : 0);
    }
}

void OrderBrowse::takeScreenValues() {
    takeScreenValue(QStringLiteral("?LOC:IND_COMPRADOR"));
    takeScreenValue(QStringLiteral("?LOC:COMPRADOR"));
}

void OrderBrowse::redisplay() {
    redisplayField(QStringLiteral("?LOC:IND_COMPRADOR"));
    redisplayField(QStringLiteral("?LOC:COMPRADOR"));
}

void OrderBrowse::redisplayField(const QString& name) {
    if (name.compare(QLatin1String("?LOC:COMPRADOR"), Qt::CaseInsensitive) == 0) {
        setText(name, local(kBuyer).toString());
    } else if (name.compare(QLatin1String("?LOC:IND_COMPRADOR"), Qt::CaseInsensitive) == 0) {
        if (auto* box = qobject_cast<QCheckBox*>(control(name)))
            box->setChecked(local(kBuyerFilter).toInt() == 1);
    }
}

void BRWOCP() { shell::runProcedure<OrderBrowse>(); }

}  // namespace norva::orders
