// A small window of the tests: orders with their items beside them, update buttons and an order
// form opened by number, built on the platform's window, browse and form.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/browse.h"
#include "platform/ui/form.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"
#include "suite/tables.h"

namespace uitest {

// Ranges and parent links take a column's position, not its name. These two look it up in the
// table's definition, so callers need not change when columns move.
inline int ocp(const char* name) { return suite::OCPTable::definition().columnIndex(name); }
inline int ocpi(const char* name) { return suite::OCPITable::definition().columnIndex(name); }

/// Orders with nothing received yet; each row carries a mark field set by SetQueueRecord.
class OrderList : public norva::Browse {
public:
    using norva::Browse::Browse;
    // The test reads the shared record suite::OCP and not a parameter, so the row being judged
    // must already be there. A quantity received of 0 passes and 0.5 does not.
    bool ValidateRecord() override { return suite::OCP.QT_RECIBIDA <= 0; }
    // The LOC fields are not columns of the table; they exist just in the list's row.
    // "LOC:MARK_ICON" must be spelled as in OrderWindow, whose first column shows it.
    void SetQueueRecord(norva::BrowseRow& row) override {
        row.setField("LOC:MARK", 0);
        row.setField("LOC:MARK_ICON", 2);
    }
};

/// The order form's controls: four entries, a drop list, a check box and the two buttons.
inline norva::WindowDescription orderFormWindow() {
    using norva::column;
    using suite::OCPTable;
    // This only describes the controls; they come into being when a form passes the description to
    // build(). Tests find them by these names.
    norva::WindowDescription d;
    d.entry("?OCP:NRO_OC", "Nro. :", column(&OCPTable::NRO_OC), "@s16");
    d.entry("?OCP:IDTERCERO", "Proveedor :", column(&OCPTable::IDTERCERO), "@s20");
    d.entry("?OCP:F_EMISION", "Emisión :", column(&OCPTable::F_EMISION), "@d6.");
    d.entry("?OCP:QT_OC", "Cantidad :", column(&OCPTable::QT_OC), "@n14.2");
    // Labels and codes pair by position, so choosing "Impresa" stores 2. The two lists must keep
    // the same length and order. A stored code that is not listed, such as 9, has no label to
    // show.
    d.dropList("?OCP:TRAMITE", "Tramite :", column(&OCPTable::TRAMITE),
               {"Generada", "A Impresion", "Impresa"}, {"", "1", "2"});
    d.check("?OCP:IND_IMP", "Autoriza Impresion", column(&OCPTable::IND_IMP), "1", "");
    d.button("?OK", "&Aceptar").withRole(norva::ButtonRole::Ok);
    d.button("?Cancel", "&Cancelar").withRole(norva::ButtonRole::Cancel);
    return d;
}

class OrderForm : public norva::Form {
public:
    // setRequired names a control, so it comes after build() has created it.
    OrderForm() : norva::Form(suite::OCP, "Norva:TestFrmOCP") {
        build(orderFormWindow());
        setRequired("?OCP:NRO_OC");
    }
    void PrimeFields() override {
        // The counter is static, so it goes on across forms: the first insert of the run gets
        // TEST1, the next TEST2, and keys do not collide. Company and warehouse 01 match the
        // defaults of OrderWindow, which keeps a new order within its list.
        static int counter = 0;
        suite::OCP.CNSOCP = QStringLiteral("TEST%1").arg(++counter);
        suite::OCP.COMPANIA = QStringLiteral("01");
        suite::OCP.BODEGA = QStringLiteral("01");
    }
};

class OrderWindow : public norva::WindowManager {
public:
    OrderWindow()
        : norva::WindowManager("Norva:TestBrwOCP"),
          orders(*this, "?Browse:1", suite::OCP),
          items(*this, "?List", suite::OCPI) {
        setTitle("Ordenes de Compra");
        auto* layout = new QVBoxLayout(dialog());
        auto* prompt = new QLabel("Nro. :", dialog());
        locator = new QLineEdit(dialog());
        // The entry is registered here because setEntryLocator below refers to it by this name.
        add("?OCP:NRO_OC", locator, prompt);
        layout->addWidget(prompt);
        layout->addWidget(locator);

        byNumber = orders.addSortOrder(suite::OCPTable::OCPLLAVE);
        // The limits are functions that read the static members when called, so a test can change
        // the company or warehouse without building another sort order.
        orders.addRange(byNumber, ocp("COMPANIA"), [] { return company; });
        orders.addRange(byNumber, ocp("BODEGA"), [] { return warehouse; });
        orders.setEntryLocator(byNumber, "?OCP:NRO_OC");
        const int mark = orders.addColumn("Marca", "@n1", 16, "LOC:MARK_ICON");
        orders.setIconColumn(mark, {"~CheckOn.ico", "~UNCHECK.ICO"});
        orders.addColumn("Orden de Compra", "@s16", 60, "OCP:NRO_OC");
        orders.addColumn("Proveedor", "@s20", 59, "OCP:IDTERCERO");
        const int date = orders.addColumn("Emisión", "@d6.", 40, "OCP:F_EMISION");
        // A group runs from its first column to its last, so passing the same one twice heads a
        // single column. "Cantidades" below spans two, ordered and received.
        orders.setGroup(date, date, "Fecha");
        const int qty = orders.addColumn("Ordenada", "@n14.2", 56, "OCP:QT_OC", Qt::AlignRight);
        const int got =
            orders.addColumn("Recibida", "@n14.2", 56, "OCP:QT_RECIBIDA", Qt::AlignRight);
        orders.setGroup(qty, got, "Cantidades");
        orders.addColumn("CNSOCP", "@s40", 160, "OCP:CNSOCP");
        orders.addHiddenField("LOC:MARK");
        add(orders);
        layout->addWidget(orders.view());

        auto* buttons = new QHBoxLayout;
        const char* names[] = {"?Insert:2", "?Change:2", "?Delete:2", "?Select:2"};
        const char* texts[] = {"&Insertar", "&Cambiar", "&Borrar", "&Seleccionar"};
        const norva::BrowseAction actions[] = {
            norva::BrowseAction::Insert, norva::BrowseAction::Change, norva::BrowseAction::Delete,
            norva::BrowseAction::Select};
        // The three arrays are read in step, so an entry added to one needs its partner in the
        // others and a higher loop limit.
        for (int i = 0; i < 4; ++i) {
            auto* b = new QPushButton(texts[i], dialog());
            orders.setButton(actions[i], names[i], b);
            buttons->addWidget(b);
        }
        orders.setFormProcedure(2);
        setProcedure(2, [] { OrderForm().run(); });
        layout->addLayout(buttons);

        items.addSortOrder(suite::OCPITable::OCPILLAVE);
        // The items shown are those whose CNSOCP equals that of the selected order.
        items.setParent(orders, {{ocpi("CNSOCP"), ocp("CNSOCP")}});
        items.setStepLocator(1);
        items.addColumn("Item", "@s4", 21, "OCPI:ITEM_OC");
        items.addColumn("Articulo", "@s16", 64, "OCPI:ARTICULO");
        items.addColumn("Ordenada", "@n12.2", 48, "OCPI:Q_OC", Qt::AlignRight);
        add(items);
        layout->addWidget(items.view());

        auto* close = new QPushButton("Salir", dialog());
        add("?Close", close);
        setCancelControl("?Close");
        layout->addWidget(close);
        dialog()->resize(900, 600);
    }

    // These are shared by all windows of the class, so a test that changes them has to put 01 back
    // for the next.
    static inline QVariant company = QStringLiteral("01");
    static inline QVariant warehouse = QStringLiteral("01");
    QLineEdit* locator;
    // Members are built in the order they are declared, so orders exists before items, which takes
    // it as parent.
    OrderList orders;
    norva::Browse items;
    int byNumber = 0;
};

}  // namespace uitest
