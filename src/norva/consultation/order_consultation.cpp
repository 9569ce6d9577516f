// The order consultation family's shared description, each member's changes to it, the lists'
// admission and row filling, and the received orders' invoice search.
#include "norva/consultation/order_consultation.h"

#include <QLineEdit>

#include "platform/core/file_manager.h"
#include "platform/core/request.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::consultation {

using namespace suite;

namespace {

// Describes and runs six consultation windows as variants of one. consultationWindow takes the
// shared description and edits it for the member; the constructor creates the lists that
// description keeps, builds the controls and connects row changes to the fields that show the
// selected supplier and item. Orders and items are filtered by the member's rules, and the lists
// with looked-up columns fill them in SetQueueRecord through the shared table buffers. Controls,
// columns and locators are tied together by name, so a name changed in one place must be changed
// wherever it is used.
const QString kOrders = QStringLiteral("?BROWSE:1");
const QString kItems = QStringLiteral("?LIST");
const QString kCosts = QStringLiteral("?LIST:2");
const QString kReferences = QStringLiteral("?LIST:3");
const QString kReceipts = QStringLiteral("?LIST:4");
const QString kSupplierName = QStringLiteral("?PRO:RAZONSOCIAL");
const QString kItemDescription = QStringLiteral("?OCPI:DESCRIPCION");
const QString kInvoice = QStringLiteral("?LOC:N_FACTURA");
const QString kInvoiceValue = QStringLiteral("LOC:N_FACTURA");
const QString kRefresh = QStringLiteral("?Button4");
const QString kBrowsing = QStringLiteral("Browsing Records");

/// The main list's columns: the consultations' layout ("Pago" shown) or the look-ups' layout
/// ("Razón Social" shown, the payment form a hidden field); the "Cantidades" group's width
/// differs by member.
std::vector<ListColumn> orderColumns(bool lookupLayout, int quantitiesWidth) {
    std::vector<ListColumn> c;
    c.push_back(
        ListColumn::of("", "@s16", 23, column(&OCPTable::NRO_OC)).inGroup("Orden de Compra", 58));
    c.push_back(ListColumn::of("Proveedor", "@s20", 59, column(&OCPTable::IDTERCERO)));
    // A field column has no place in the order's own record: OrderList::SetQueueRecord looks the
    // name up and sets it in the row.
    if (lookupLayout)
        c.push_back(ListColumn::ofField("Razón Social", "@s60", 124, "PRO:RAZONSOCIAL"));
    c.push_back(
        ListColumn::of("Emisión", "@d6.", 31, column(&OCPTable::F_EMISION)).inGroup("Fecha", 41));
    c.push_back(ListColumn::of("Comprador", "@s20", 61, column(&OCPTable::COMPRADOR)));
    if (!lookupLayout)
        c.push_back(ListColumn::of("Pago", "@s16", 49, column(&OCPTable::FORMAPAGO)));
    c.push_back(ListColumn::of("Tramite", "@s1", 10, column(&OCPTable::TRAMITE)));
    c.push_back(ListColumn::of("Tipo Req", "@s1", 10, column(&OCPTable::TIPO_REQ)));
    // Both quantity columns pass the same group name and width, so they stand under one heading.
    // The callers give 93 for the shared window, 18 for the look-ups and 183 for SLCOCPRMR.
    c.push_back(ListColumn::of("Ordenada", "@n14.2", 56, column(&OCPTable::QT_OC))
                    .inGroup("Cantidades", quantitiesWidth));
    c.push_back(ListColumn::of("Recibida", "@n14.2", 56, column(&OCPTable::QT_RECIBIDA))
                    .inGroup("Cantidades", quantitiesWidth));
    return c;
}

QStringList orderHiddenFields(bool lookupLayout) {
    // Whichever of the supplier's name and the payment form has no column is kept as a hidden
    // field. In the consultation layout showSelectedOrder still reads the name from the row.
    if (lookupLayout) return {"OCP:CNSOCP", "OCP:COMPANIA", "OCP:BODEGA", "OCP:FORMAPAGO"};
    return {"OCP:CNSOCP", "PRO:RAZONSOCIAL", "OCP:COMPANIA", "OCP:BODEGA"};
}

/// An order of the main list: its key, limited to the working company and warehouse, located
/// by the entry of its tab.
ListOrder orderBy(Key key, const QString& locator) {
    // The limits are functions, so the company and warehouse are read from the globals when the
    // list asks for them, not when the window is described.
    return ListOrder::by(key)
        .withRange(column(&OCPTable::COMPANIA), [] { return clip(suite::GLO.CIAUSR); })
        .withRange(column(&OCPTable::BODEGA), [] { return clip(suite::GLO.BODEGA); })
        .withEntryLocator(locator);
}

/// The window of SLCOCP, the family's most complete member, its controls in window order; each
/// other member is a setting of it (consultationWindow).
WindowDescription sharedWindow() {
    WindowDescription d;
    d.process = QStringLiteral("Norva:SlcOCP");
    d.helpId = QStringLiteral("Norva:SlcOCP");
    d.title = QStringLiteral("Consulta General de Ordenes de Compra");
    // Room for the lists whole on a 1440 x 900 screen; the lists take what the window gains.
    d.width = 1400;
    d.height = 850;

    ControlDesc& orders = d.list(kOrders, column(&OCPTable::CNSOCP))
                              .withAccessibleName(QStringLiteral("Ordenes de Compra"));
    orders.hint = kBrowsing;
    orders.stretch = 2;
    orders.rows = 8;
    orders.columns = orderColumns(false, 93);
    orders.hiddenFields = orderHiddenFields(false);
    // The tabs "Por Orden de Compra", "Por Proveedor", "Por Comprador", "Por Forma de Pago";
    // any other tab orders by number.
    orders.orders = {orderBy(OCPTable::OCPLLAVE, "?OCP:NRO_OC"),
                     orderBy(OCPTable::OCPLLAVE4, "?OCP:IDTERCERO"),
                     orderBy(OCPTable::OCPLLAVE1, "?OCP:COMPRADOR"),
                     orderBy(OCPTable::OCPLLAVE2, "?OCP:FORMAPAGO")};
    // Names the sheet declared near the end of this description. The numbers below count the
    // orders from 1, one for each tab in turn: the third tab, "Por Comprador", takes the third
    // order, OCPLLAVE1, and its entry as locator.
    orders.tabs = QStringLiteral("?CURRENTTAB");
    orders.orderOfTab = {1, 2, 3, 4};
    orders.withSortKey(OCPTable::OCPLLAVE0);

    d.button("?Select:2", "&Seleccionar")
        .withIcon("select.ico")
        .forList(kOrders, BrowseAction::Select);
    d.button("?Close", "Salir").withIcon("Exits.ico").withRole(ButtonRole::Cancel);
    d.button("?Help", "Ayuda").withIcon("Ayuda.ico");

    d.sheet("?SHEET2").stretch = 2;
    d.tab("?TAB4", "Items");
    ControlDesc& items =
        d.list(kItems, column(&OCPITable::CNSOCP)).withAccessibleName(QStringLiteral("Items"));
    items.hint = kBrowsing;
    items.columns = {
        ListColumn::of("Item Oc", "@s4", 16, column(&OCPITable::ITEM_OC)),
        ListColumn::of("Articulo", "@s16", 64, column(&OCPITable::ARTICULO)),
        ListColumn::of("Ordenada", "@n12.2", 48, column(&OCPITable::Q_OC)).inGroup("Cantidades"),
        ListColumn::of("Recibida", "@n12.2", 48, column(&OCPITable::Q_RECIBIDA))
            .inGroup("Cantidades"),
        ListColumn::of("Und Cial", "@s4", 16, column(&OCPITable::UNDCIAL)),
        ListColumn::of("Unitario", "@n13.2", 52, column(&OCPITable::PCIO_UNT)),
        ListColumn::of("Moneda", "@s3", 12, column(&OCPITable::MONEDA)),
        ListColumn::of("Nro C", "@s40", 160, column(&OCPITable::CNSCTZ)),
    };
    // OCPI:ITEM_CTZ has no column, yet it is half of the link from the references to the selected
    // item, so the row has to carry it.
    items.hiddenFields = {"OCPI:CNSOCP", "OCPI:DESCRIPCION", "OCPI:ITEM_CTZ"};
    items.orders = {ListOrder::by(OCPITable::OCPILLAVE).withStepLocator()};
    // Makes this a child of the orders: only the lines whose CNSOCP equals that of the selected
    // order are listed.
    items.parentList = kOrders;
    items.parentColumns = {{column(&OCPITable::CNSOCP), column(&OCPTable::CNSOCP)}};
    items.withSortKey(OCPITable::OCPILLAVE);
    d.entry(kItemDescription, "", column(&OCPITable::DESCRIPCION), "@s60")
        .withAccessibleName(QStringLiteral("Descripción del Item"));

    // The costs beside the items, the receipts beside the references: each list keeps rows
    // to show in the window's height.
    d.sheet("?SHEET3").beside = true;
    d.tab("?TAB5", "Costos");
    ControlDesc& costs =
        d.list(kCosts, column(&OCPCTable::CNSOCP)).withAccessibleName(QStringLiteral("Costos"));
    costs.hint = kBrowsing;
    costs.columns = {
        ListColumn::of("Item C", "@s4", 19, column(&OCPCTable::ITEM_OCPC)),
        ListColumn::of("Imputacion del Costo", "@s16", 64, column(&OCPCTable::IMPUTACION)),
        ListColumn::of("Valor Costo", "@n-12.2", 51, column(&OCPCTable::COSTO)),
    };
    costs.hiddenFields = {"OCPC:CNSOCP"};
    costs.orders = {ListOrder::by(OCPCTable::OCPCLLAVE).withStepLocator()};
    // The costs hang from the order, not from the item beside them, so choosing another item
    // leaves them as they are.
    costs.parentList = kOrders;
    costs.parentColumns = {{column(&OCPCTable::CNSOCP), column(&OCPTable::CNSOCP)}};
    costs.withSortKey(OCPCTable::OCPCLLAVE);

    d.sheet("?SHEET4");
    d.tab("?TAB6", "Referencias");
    ControlDesc& references = d.list(kReferences, column(&CTZITable::CNSCTZ))
                                  .withAccessibleName(QStringLiteral("Referencias"));
    references.hint = kBrowsing;
    // The quotation number and the three requisition columns come from other tables;
    // ReferenceList::SetQueueRecord fills them under exactly these names.
    references.columns = {
        ListColumn::ofField("Cotizacion", "@s16", 68, "CTZ:NRO_CTZ"),
        ListColumn::of("Item C", "@s4", 29, column(&CTZITable::ITEM_CTZ)),
        ListColumn::of("Ofrecida", "@n12.2", 48, column(&CTZITable::Q_OFRECIDA)),
        ListColumn::ofField("Requisicion", "@s16", 64, "RQU:NRO_RQU"),
        ListColumn::ofField("Item", "@s4", 16, "RQUI:ITEM_RQU"),
        ListColumn::ofField("Upg", "@s2", 8, "RQUI:UPG"),
    };
    references.hiddenFields = {"CTZI:CNSCTZ"};
    references.orders = {ListOrder::by(CTZITable::CTZILLAVE).withStepLocator()};
    // A third level: an order selects the items, and an item selects its quotation line. Both
    // columns are needed, since CNSCTZ alone would list every line of the quotation instead of the
    // one ordered.
    references.parentList = kItems;
    references.parentColumns = {{column(&CTZITable::CNSCTZ), column(&OCPITable::CNSCTZ)},
                                {column(&CTZITable::ITEM_CTZ), column(&OCPITable::ITEM_CTZ)}};
    references.withSortKey(CTZITable::CTZILLAVE);

    d.sheet("?SHEET5").beside = true;
    d.tab("?TAB8", "Recibo");
    ControlDesc& receipts =
        d.list(kReceipts, column(&RMRITable::CNSRMR)).withAccessibleName(QStringLiteral("Recibo"));
    receipts.hint = kBrowsing;
    receipts.columns = {
        ListColumn::ofField("Rmr", "@s16", 64, "RMR:RMR"),
        ListColumn::ofField("Fecha", "@d6.", 40, "RMR:F_RMR"),
        ListColumn::of("Recibida", "@n12.2", 48, column(&RMRITable::Q_RECIBIDA)),
        ListColumn::ofField("Nro", "@s16", 64, "RMR:NRO_OC"),
    };
    receipts.hiddenFields = {"RMRI:CNSRMR", "RMRI:ITEM_RMR", "RMRI:CNSOCP", "RMRI:ITEM_OC"};
    receipts.orders = {ListOrder::by(RMRITable::RMRILLAVE1).withStepLocator()};
    receipts.parentList = kItems;
    receipts.parentColumns = {{column(&RMRITable::CNSOCP), column(&OCPITable::CNSOCP)},
                              {column(&RMRITable::ITEM_OC), column(&OCPITable::ITEM_OC)}};
    receipts.withSortKey(RMRITable::RMRILLAVE);

    // The tabs of this sheet hold one entry each, so it takes no share of the extra height. Those
    // entries must keep the names given to orderBy above, which the main list uses to find its
    // locators.
    d.sheet("?CURRENTTAB").stretch = 0;
    d.tab("?TAB1", "Por Orden de Compra");
    d.entry("?OCP:NRO_OC", "Nro. :", column(&OCPTable::NRO_OC), "@s16")
        .withHint("Número de la Orden de Compra");
    d.tab("?TAB2", "Por Proveedor");
    d.entry("?OCP:IDTERCERO", "Proveedor :", column(&OCPTable::IDTERCERO), "@s20")
        .withHint("Código del Proveedor");
    d.tab("?TAB3", "Por Comprador");
    d.entry("?OCP:COMPRADOR", "Comprador :", column(&OCPTable::COMPRADOR), "@s20")
        .withHint("Comprador Autorizado");
    d.tab("?TAB7", "Por Forma de Pago");
    d.entry("?OCP:FORMAPAGO", "Forma de Pago :", column(&OCPTable::FORMAPAGO), "@s16")
        .withHint("Forma de Pago");
    // Closes the last sheet so that the supplier's name below stands outside the tabs and stays in
    // view whichever tab is chosen.
    d.endSheet();
    d.entry(kSupplierName, "", column(&PROTable::RAZONSOCIAL), "@s60")
        .withAccessibleName(QStringLiteral("Razón Social"));

    d.controlQueue = {"?Select:2",      "?Close",         "?Help",         "?OCP:NRO_OC",
                      "?OCP:IDTERCERO", "?OCP:COMPRADOR", "?OCP:FORMAPAGO"};
    return d;
}

/// The look-up members' layout: the main list shows the supplier's name and not the payment
/// form, and only the items and costs sheets remain.
void toLookupLayout(WindowDescription& d, int quantitiesWidth) {
    // Works on a description that still has the shared window's controls; the results of find are
    // used directly, so the main list and the items list must be present.
    ControlDesc* orders = d.find(kOrders);
    orders->columns = orderColumns(true, quantitiesWidth);
    orders->hiddenFields = orderHiddenFields(true);
    // Each sheet goes together with its tab and its list. The constructor then finds neither the
    // references nor the receipts and creates no list object for them. The supplier's field goes
    // too, as the name now has a column.
    for (const char* name :
         {"?SHEET4", "?TAB6", "?LIST:3", "?SHEET5", "?TAB8", "?LIST:4", "?PRO:RAZONSOCIAL"})
        d.remove(QLatin1String(name));
    // No references list: the item's quotation line is not kept in the row.
    d.find(kItems)->hiddenFields = {"OCPI:CNSOCP", "OCPI:DESCRIPCION"};
}

// Makes a control apart from the window, for insertAfter to place among those already described.
ControlDesc control(ControlKind kind, const QString& name, const QString& text) {
    ControlDesc c;
    c.kind = kind;
    c.name = name;
    c.text = text;
    return c;
}

}  // namespace

WindowDescription consultationWindow(Member member) {
    // A fresh description for each call, so the edits below touch this member's window alone.
    WindowDescription d = sharedWindow();
    switch (member) {
        case Member::SLCOCP:
            break;
        case Member::SLCOCPASG:
            d.process = d.helpId = QStringLiteral("Norva:SlcOCPasg");
            d.title = QStringLiteral("Consulta de Asignaciones de Ordenes de Compra");
            // Position in the description is position in the window: the item's description moves
            // above the items list and the supplier's name, last in the shared window, moves just
            // below it, both inside the Items tab.
            d.moveAfter(kItemDescription, "?TAB4");
            d.moveAfter(kSupplierName, kItems);
            break;
        case Member::SLCOCPIMPR:
            d.process = d.helpId = QStringLiteral("Norva:SlcOCPimpr");
            d.title = QStringLiteral("Consultar Ordenes de Compra a Imprimir");
            toLookupLayout(d, 18);
            d.moveAfter(kItemDescription, "?TAB4");
            break;
        case Member::SLCOCPARMR:
            d.process = d.helpId = QStringLiteral("Norva:SlcOCParmr");
            d.title = QStringLiteral("Consulta de Ordenes de Compra a Recibir");
            toLookupLayout(d, 18);
            break;
        case Member::SLCOCPREIM:
            // The help of the orders to receive, under a process name of its own.
            d.process = QStringLiteral("Norva:SlcOCPReim");
            d.helpId = QStringLiteral("Norva:SlcOCParmr");
            d.title = QStringLiteral("Consulta de Ordenes de Compra a Imprimir");
            toLookupLayout(d, 18);
            d.find("?Help")->icon = QStringLiteral("ICON:Help");
            break;
        case Member::SLCOCPRMR: {
            d.process = d.helpId = QStringLiteral("Norva:SlcOCPrmr");
            d.title = QStringLiteral("Consulta de Ordenes de Compra Recibidas");
            d.find(kOrders)->columns = orderColumns(false, 183);
            // The fifth number is for the "Por Factura" tab inserted below. It reuses the first
            // order, by order number, because the invoice is searched with a filter and not with a
            // key of the orders.
            d.find(kOrders)->orderOfTab = {1, 2, 3, 4, 1};
            // Replaces the shared columns to add the invoice number, which
            // ReceiptList::SetQueueRecord already sets in every row.
            d.find(kReceipts)->columns = {
                ListColumn::ofField("Rmr", "@s16", 35, "RMR:RMR"),
                ListColumn::ofField("Nro Factura", "@s16", 38, "RMR:N_FACTURA"),
                ListColumn::ofField("Fecha", "@d6.", 40, "RMR:F_RMR"),
                ListColumn::of("Recibida", "@n12.2", 48, column(&RMRITable::Q_RECIBIDA)),
                ListColumn::ofField("Nro Orden de Compra", "@s16", 64, "RMR:NRO_OC"),
            };
            d.moveAfter(kSupplierName, kItems);
            // The constructor takes the field's minimum width from this picture, so here it asks
            // for 40 characters and not 60.
            d.find(kSupplierName)->picture = QStringLiteral("@s40");
            ControlDesc refresh = control(ControlKind::Button, kRefresh, "Refrescar");
            refresh.icon = QStringLiteral("Check1.ico");
            // Both insertions use the same anchor, so the later one ends up first: description,
            // end of sheet, button. Without the end of sheet between them the button would belong
            // to the Items tab.
            d.insertAfter(kItemDescription, refresh);
            d.insertAfter(kItemDescription, control(ControlKind::EndSheet, {}, {}));
            ControlDesc invoice = control(ControlKind::Entry, kInvoice, "Por Factura:");
            // Bound to a local value because the invoice number belongs to the receipts and no
            // column of the order holds it.
            invoice.binding = local(kInvoiceValue);
            invoice.picture = QStringLiteral("@s16");
            // Inserted in reverse again: the tab added next lands between the payment form and
            // this entry, which makes the entry the content of the new tab.
            d.insertAfter("?OCP:FORMAPAGO", invoice);
            d.insertAfter("?OCP:FORMAPAGO", control(ControlKind::Tab, "?TAB9", "Por Factura"));
            // Replaces the whole queue, adding the button and the invoice entry to the shared
            // controls.
            d.controlQueue = {"?Select:2",      "?Close",         "?Help",
                              "?Button4",       "?OCP:NRO_OC",    "?OCP:IDTERCERO",
                              "?OCP:COMPRADOR", "?OCP:FORMAPAGO", "?LOC:N_FACTURA"};
            break;
        }
    }
    return d;
}

// ---- Lists

OrderList::OrderList(WindowManager& window, Member member)
    : Browse(window, kOrders, OCP), member_(member) {}

bool OrderList::ValidateRecord() { return admitsOrder(member_); }

// The SQL form of the test in ValidateRecord, built from the same member and globals. For
// SLCOCPASG it is empty and sets no condition.
QString OrderList::ValidateOnServer() { return orderCondition(member_); }

void OrderList::SetQueueRecord(BrowseRow& row) {
    PRO.IDTERCERO = OCP.IDTERCERO;
    // A supplier that is not found clears the buffer; otherwise the row could show the name left
    // there by the order before it.
    if (PRO.tryFetch(PROTable::PROLLAVE) != errc::NoError) PRO.clear();
    row.setField("PRO:RAZONSOCIAL", clip(PRO.RAZONSOCIAL));
}

ItemList::ItemList(WindowManager& window, Member member)
    : Browse(window, kItems, OCPI), member_(member) {}

bool ItemList::ValidateRecord() { return admitsItem(member_); }

QString ItemList::ValidateOnServer() { return itemCondition(member_); }

ReferenceList::ReferenceList(WindowManager& window) : Browse(window, kReferences, CTZI) {}

void ReferenceList::SetQueueRecord(BrowseRow& row) {
    // Each look-up that finds nothing leaves its columns blank.
    CTZ.clear();
    // The quotation is looked up from the item in OCPI's buffer, while the requisition and its
    // line come from CTZI. The buffer of the parent item must therefore hold the right line when
    // these rows are filled.
    CTZ.CNSCTZ = OCPI.CNSCTZ;
    if (CTZ.tryFetch(CTZTable::CTZLLAVE0) != errc::NoError) CTZ.clear();
    RQU.clear();
    RQU.CNSRQU = CTZI.CNSRQU;
    if (RQU.tryFetch(RQUTable::RQULLAVE0) != errc::NoError) RQU.clear();
    RQUI.clear();
    // The key is taken from CTZI and not from RQU, so this look-up still works when the one before
    // found nothing and cleared RQU.
    RQUI.CNSRQU = CTZI.CNSRQU;
    RQUI.ITEM_RQU = CTZI.ITEM_RQU;
    if (RQUI.tryFetch(RQUITable::RQUILLAVE) != errc::NoError) RQUI.clear();
    // These names must match the field columns of the description, or the values would not reach
    // their columns.
    row.setField("CTZ:NRO_CTZ", clip(CTZ.NRO_CTZ));
    row.setField("RQU:NRO_RQU", clip(RQU.NRO_RQU));
    row.setField("RQUI:ITEM_RQU", clip(RQUI.ITEM_RQU));
    row.setField("RQUI:UPG", clip(RQUI.UPG));
}

ReceiptList::ReceiptList(WindowManager& window) : Browse(window, kReceipts, RMRI) {}

void ReceiptList::SetQueueRecord(BrowseRow& row) {
    RMRTable& receipt = RMRTable::current();
    receipt.clear();
    receipt.CNSRMR = RMRI.CNSRMR;
    // A receipt line whose receipt is missing still gets a row, with the receipt's own columns
    // empty.
    if (receipt.tryFetch(RMRTable::RMRLLAVE0) != errc::NoError) receipt.clear();
    row.setField("RMR:RMR", clip(receipt.RMR));
    // Only SLCOCPRMR has a column for the invoice; the other members with a receipts list set the
    // field without showing it.
    row.setField("RMR:N_FACTURA", clip(receipt.N_FACTURA));
    row.setField("RMR:F_RMR", receipt.F_RMR);
    row.setField("RMR:NRO_OC", clip(receipt.NRO_OC));
}

// ---- The window

OrderConsultation::OrderConsultation(Member member)
    : member_(member), orders_(*this, member), items_(*this, member), costs_(*this, kCosts, OCPC) {
    const WindowDescription d = consultationWindow(member);
    // The orders, items and costs lists exist for every member, but these two follow the
    // description, so neither is created for a control the window lacks. Code that uses them has
    // to allow for a null pointer.
    if (d.find(kReferences)) references_ = std::make_unique<ReferenceList>(*this);
    if (d.find(kReceipts)) receipts_ = std::make_unique<ReceiptList>(*this);
    setProcedureName(d.process);
    build(d);
    // The two fields under the lists show the selected rows; nothing typed there is kept.
    for (const QString& shown : {kSupplierName, kItemDescription}) {
        auto* edit = qobject_cast<QLineEdit*>(control(shown));
        // The look-up members have no supplier field, so nothing is found for it and the loop goes
        // on to the item's description.
        if (!edit) continue;
        edit->setReadOnly(true);
        const ControlDesc* c = d.find(shown);
        // Skips the two characters "@s" and reads the rest as a number: "@s60" gives 60, so the
        // field is at least 60 average characters wide plus 12 pixels. A picture without a number
        // there gives 0 and leaves just the 12.
        const int characters = c ? c->picture.mid(2).toInt() : 0;  // "@s60"
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * characters + 12);
    }
    // With this window as the context object, Qt drops the connections when the window goes, and
    // the handlers cannot run on a destroyed window.
    connect(&orders_, &Browse::rowChanged, this, [this] { showSelectedOrder(); });
    connect(&items_, &Browse::rowChanged, this, [this] { showSelectedItem(); });
}

OrderConsultation::~OrderConsultation() = default;

bool OrderConsultation::Init() {
    // A refusal by the base class ends here, before the buffers or the title are touched.
    if (!shell::ModuleWindow::Init()) return false;
    // The company and warehouse that limit the main list, before its first reading.
    OCP.COMPANIA = suite::GLO.CIAUSR;
    OCP.BODEGA = suite::GLO.BODEGA;
    // Only this member's title depends on the state named in the globals: Impresas gives "Ordenes
    // de Compra Impresas". The others keep the title of their description.
    if (member_ == Member::SLCOCP) setTitle(stateConsultationTitle());
    return true;
}

namespace {

/// Shows a text in a read-only field from its start.
void showFromStart(WindowManager& window, const QString& field, const QString& text) {
    window.setText(field, text);
    // QLineEdit leaves the cursor at the end of a text it is given, which would show the tail of a
    // name longer than the field.
    if (auto* edit = qobject_cast<QLineEdit*>(window.control(field))) edit->setCursorPosition(0);
}

}  // namespace

void OrderConsultation::showSelectedOrder() {
    const int row = orders_.currentRow();
    // Reads the name from the selected row and not from PRO, whose buffer holds the supplier of
    // whichever row was filled last. With no row selected the field is emptied.
    showFromStart(
        *this, kSupplierName,
        row >= 0 ? orders_.queue()[static_cast<size_t>(row)].field("PRO:RAZONSOCIAL").toString()
                 : QString());
}

void OrderConsultation::showSelectedItem() {
    // Unlike the supplier's name, this comes from the table buffer, so it relies on OCPI holding
    // the selected line when rowChanged is emitted. An order without items empties the field.
    showFromStart(*this, kItemDescription,
                  items_.currentRow() >= 0 ? clip(OCPI.DESCRIPCION) : QString());
}

EventResult OrderConsultation::TakeAccepted(const QString& control) {
    // Only SLCOCPRMR has the invoice entry and the button, so any other member goes straight to
    // the base class. Control names are compared without regard to case.
    if (member_ == Member::SLCOCPRMR) {
        if (control.compare(kInvoice, Qt::CaseInsensitive) == 0) {
            searchInvoice();
            return EventResult::Handled;
        }
        if (control.compare(kRefresh, Qt::CaseInsensitive) == 0) {
            dropInvoiceSearch();
            return EventResult::Handled;
        }
    }
    return shell::ModuleWindow::TakeAccepted(control);
}

void OrderConsultation::searchInvoice() {
    // The typed text is stored first because the condition on the next line is built from the
    // local value, not from the control.
    setLocal(kInvoiceValue, text(kInvoice));
    applyFilter(invoiceCondition(suite::GLO.BODEGA, local(kInvoiceValue).toString()));
}

void OrderConsultation::dropInvoiceSearch() {
    // The typed invoice is still stored in its local value; only the filter lets go of it and
    // falls back to the warehouse, which the range of the main list already imposes.
    setLocal(kInvoiceValue, text(kInvoice));
    applyFilter(warehouseCondition(suite::GLO.BODEGA));
}

void OrderConsultation::applyFilter(const QString& condition) {
    // The condition stays with the main list across tabs, beside the member's own admission,
    // until the next search or "Refrescar".
    orders_.setFilter(clip(condition));
    // Has to follow setFilter, so that the lists are read again under the new condition and not
    // the old one.
    Reset(true);
}

// ---- The procedures

void SLCOCP() { shell::runProcedure<OrderConsultation>(Member::SLCOCP); }
// The procedures differ only in the member they hand to the constructor, from which the window's
// description, admissions and title all follow. A new member needs its cases in consultationWindow
// and in the rules as well.
void SLCOCPASG() { shell::runProcedure<OrderConsultation>(Member::SLCOCPASG); }
void SLCOCPIMPR() { shell::runProcedure<OrderConsultation>(Member::SLCOCPIMPR); }
void SLCOCPARMR() { shell::runProcedure<OrderConsultation>(Member::SLCOCPARMR); }
void SLCOCPREIM() { shell::runProcedure<OrderConsultation>(Member::SLCOCPREIM); }
void SLCOCPRMR() { shell::runProcedure<OrderConsultation>(Member::SLCOCPRMR); }

}  // namespace norva::consultation
