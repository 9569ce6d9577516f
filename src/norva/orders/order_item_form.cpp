// The order item form: its window, the numbering of a new line, the article and its defaults,
// the price from the price list, and the cost dimensions.
#include "norva/orders/order_item_form.h"

#include <limits>

#include "norva/shell/module_window.h"
#include "norva/shell/sql_report.h"
#include "platform/core/file_manager.h"
#include "services/ruska/ruska.h"
#include "siblings/jolda0/jolda0.h"
#include "siblings/jolda1/jolda1.h"
#include "siblings/moske1/moske1.h"
#include "siblings/westo5/westo5.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::orders {

using namespace suite;

namespace {

const QString kProcess = QStringLiteral("Norva:FrmOCPI");
const QString kArticle = QStringLiteral("?OCPI:ARTICULO");
const QString kArticleButton = QStringLiteral("?Button6");

// The ten dimensions in window order.
const char* const kDimensionOrder[] = {
    "?OCPI:CCOSTO", "?OCPI:PRODUCTO", "?OCPI:UBICACION", "?OCPI:DPTO",     "?OCPI:SECCION",
    "?OCPI:GRUPO",  "?OCPI:AREA",     "?OCPI:SUCURSAL",  "?OCPI:SUBGRUPO", "?OCPI:PROYECTO"};

// Handed to the look-ups as a function, so the company is read when a key value is needed, not
// fixed when the window is described.
QVariant company() { return GLO.CIAUSR.str(); }

}  // namespace

// Reads the header in the OCP buffer, so that order must be current. Surrounding blanks and case
// do not matter: " a" becomes "A" and counts as an asset order, while a blank type does not.
bool assetOrder() { return clip(OCP.TIPO_REQ).trimmed().toUpper() == QLatin1String("A"); }

// Runs while OrderItemForm is still being constructed, so activeName may only be stored here, not
// called. The order in which checks are attached to an entry matters: the one of withLookup is
// check 0 and the one of orCheck is check 1, and CheckOf answers with those numbers.
WindowDescription orderItemWindow(std::function<QString(const QString& entry)> activeName) {
    WindowDescription d;
    d.process = kProcess;
    d.title = QStringLiteral("Items de Ordenes de Compra");
    d.helpId = kProcess;
    d.table = column(&OCPITable::CNSOCP);
    d.width = 760;
    d.height = 820;

    d.display("?OCP:NRO_OC", column(&OCPTable::NRO_OC), "@s16")
        .withAccessibleName("Orden de Compra");
    d.display("?PRO:IDTERCERO", column(&PROTable::IDTERCERO), "@s20")
        .withAccessibleName("Proveedor");
    d.entry("?OCPI:ITEM_OC", "Item :", column(&OCPITable::ITEM_OC), "@s4").withHint("Consecutivo");
    d.display("?PRO:RAZONSOCIAL", column(&PROTable::RAZONSOCIAL), "@s60")
        .withAccessibleName("Razón Social");
    // Checked against the warehouse's articles, or the assets of an asset order (CheckOf).
    d.entry(kArticle, "Articulo :", column(&OCPITable::ARTICULO), "@s16")
        .withHint("Código del Articulo")
        .withLookup(kArticleButton,
                    {column(&ARTTable::ARTICULO),
                     ARTTable::ARTLLAVE,
                     {{column(&ARTTable::COMPANIA), company},
                      {column(&ARTTable::BODEGA), [] { return QVariant(GLO.BODEGA.str()); }}},
                     lookup(0, QStringLiteral("MOSKE1:SLCARTRLP1"), &MOSKE1_SLCARTRLP1, {})})
        .orCheck({column(&MAQTable::ACTIVO),
                  MAQTable::MAQLLAVE,
                  {{column(&MAQTable::COMPANIA), company}},
                  lookup(0, QStringLiteral("WESTO5:SLCMAQ"), &WESTO5_SLCMAQ)});
    d.entry("?OCPI:DESCRIPCION", "Descripcion :", column(&OCPITable::DESCRIPCION), "@s60")
        .withHint("Descripción del Articulo");
    d.entry("?OCPI:Q_OC", "Cantidad :", column(&OCPITable::Q_OC), "@n12.2")
        .withHint("Cantidad Ofrecida por el Proveedor");
    d.entry("?OCPI:PCIO_UNT", "Valor Unitario :", column(&OCPITable::PCIO_UNT), "@n13.2")
        .withHint("Precio Unitario");
    // The currency check has no fixed key values, unlike the commercial units below, so every
    // company and warehouse chooses from the same currencies.
    d.entry("?OCPI:MONEDA", "Moneda :", column(&OCPITable::MONEDA), "@s3")
        .withHint("Código de la Moneda")
        .withLookup("?CallLookup", {column(&MNDTable::MONEDA),
                                    MNDTable::MNDLLAVE,
                                    {},
                                    lookup(1, QStringLiteral("JOLDA1:BRWMND"), &JOLDA1_BRWMND)});
    // The commercial units of the article's base unit in the working company and warehouse.
    d.entry("?OCPI:UNDCIAL", "Und Cial :", column(&OCPITable::UNDCIAL), "@s4")
        .withHint("Unidad Comercial")
        .withLookup("?CallLookup:2",
                    {column(&UNCTable::UNDCIAL),
                     UNCTable::UNCLLAVE,
                     {{column(&UNCTable::COMPANIA), company},
                      {column(&UNCTable::BODEGA), [] { return QVariant(GLO.BODEGA.str()); }},
                      {column(&UNCTable::UNIDAD), [] { return QVariant(GLO.UND.str()); }}},
                     lookup(2, QStringLiteral("JOLDA1:BRWUNC"), &JOLDA1_BRWUNC)});
    d.entry("?OCPI:DIAS_ENTR", "Dias de Entrega :", column(&OCPITable::DIAS_ENTR), "@n4")
        .withHint("Dias de Entrega");
    d.label("?String4", "Observaciones :");
    d.textBox("?OCPI:OBSERVACIONES", QString(), column(&OCPITable::OBSERVACIONES))
        .withAccessibleName("Observaciones")
        .withHint("NOTAS ACLARATORIAS")
        .skippedByGate();

    d.sheet("?SHEET2");
    d.tab("?TAB2", "Referencias");
    // The list sets the order on screen, while the prompt, column, picture, hint and button come
    // from the definition. A name added to kDimensionOrder therefore needs a definition in
    // costDimensions() with exactly the same entry name.
    for (const char* entry : kDimensionOrder) {
        const DimensionDef* dim = nullptr;
        for (const DimensionDef& candidate : costDimensions())
            if (QLatin1String(candidate.entry) == QLatin1String(entry)) dim = &candidate;
        const QString name = QString::fromLatin1(entry);
        // Holds copies of activeName and name, because name ends with this turn of the loop while
        // the key is read later. The active name is asked for on each call, so it follows the
        // dimension setup that Ask does after the window was built.
        auto dimensionName = [activeName, name] { return QVariant(activeName(name)); };
        // Shared values (DTS), or per company (DTX) when the dimension's definition says so.
        d.entry(name, QString::fromUtf8(dim->prompt), column(dim->member),
                QString::fromLatin1(dim->picture))
            .withHint(QString::fromUtf8(dim->hint))
            .withLookup(QString::fromLatin1(dim->button),
                        {column(&DTSTable::CODIGO),
                         DTSTable::DTSLLAVE,
                         {{column(&DTSTable::INDICE), dimensionName}},
                         lookup(0, QStringLiteral("JOLDA0:BRWDTS"), &JOLDA0_BRWDTS)})
            .orCheck({column(&DTXTable::CODIGO),
                      DTXTable::DTXLLAVE,
                      {{column(&DTXTable::COMPANIA), company},
                       {column(&DTXTable::INDICE), dimensionName}},
                      lookup(0, QStringLiteral("JOLDA0:BRWDTX"), &JOLDA0_BRWDTX)})
            .withDisplay(QStringLiteral("?") + QString::fromLatin1(dim->description),
                         local(QString::fromLatin1(dim->description)), "@s35");
    }
    d.endSheet();
    d.button("?OK", "&Aceptar").withIcon("Aceptar.ICO").withRole(ButtonRole::Ok);
    d.button("?Cancel", "&Cancelar").withIcon("cancelar.ico").withRole(ButtonRole::Cancel);
    d.button("?Help", "A&yuda").withIcon("Ayuda.ico");
    return d;
}

// The base class is constructed before dimensions_, so the function passed in must not run until
// this constructor has initialised its members. It captures this, which ties the window
// description to the lifetime of the form. An entry that is no dimension gets an empty name.
OrderItemForm::OrderItemForm()
    : OrderForm(OCPI, orderItemWindow([this](const QString& entry) {
                    const DimensionDef* d = dimensions_.ofEntry(entry);
                    return d ? dimensions_.activeName(*d) : QString();
                }),
                {QStringLiteral("View Record"), QStringLiteral("Adding a OCI Record"),
                 QStringLiteral("Changing a OCI Record")}),
      dimensions_(*this) {
    setNumberEntry(QStringLiteral("?OCPI:ITEM_OC"), OCPI.columnOf(&OCPI.ITEM_OC));
    // What a line cannot be saved without.
    setNeeded(kArticle);
    setNeeded(QStringLiteral("?OCPI:MONEDA"));
    // The infinite upper bound leaves the quantity limited from below only.
    setRange(QStringLiteral("?OCPI:Q_OC"), 0, std::numeric_limits<double>::infinity(), false);
}

// Needs the order header in OCP. The query reads through OCPI, the same buffer that will hold the
// new line, so the existing lines must be read completely before any field of the new one is set.
void OrderItemForm::PrimeFields() {
    // The order's lines, counted, with the numbers they hold.
    const QString statement = QStringLiteral("SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  ") +
                              ruska::FNSQLFMT(OCP.CNSOCP) +
                              QStringLiteral(" ORDER BY OCPI.CNSOCP ");
    OCPI.sql(statement);
    shell::statementSucceeded(OCPI, statement);
    int count = 0;
    QStringList taken;
    while (OCPI.next() == errc::NoError) {
        ++count;
        taken << OCPI.ITEM_OC.str();
    }
    OCPI.access().close();
    // Without this the new line would start with the article, price and dimensions of the last
    // line read. The order key and number are set afterwards because clearing would wipe them.
    OCPI.clear();
    OCPI.CNSOCP = OCP.CNSOCP;
    OCPI.ITEM_OC = nextLineNumber(count, taken);
    // Remembers the number proposed when the form opened, so that AddRecord can hand it over
    // together with the column it belongs to.
    primedNumber_ = OCPI.ITEM_OC.str();
}

int OrderItemForm::AddRecord() {
    // The statement selects the numbers held by the order whose key replaces the question mark. It
    // asks the table again because another user may have added lines since PrimeFields counted
    // them.
    return addToOrder(OCPI.columnOf(&OCPI.ITEM_OC), primedNumber_,
                      QStringLiteral("SELECT ITEM_OC FROM OCPI WHERE CNSOCP = ?"));
}

void OrderItemForm::Ask() {
    // The setup works through the three DimensionView overrides below, which change entries and
    // description texts of this window. It therefore precedes the redisplay, and both precede the
    // base class's Ask.
    dimensions_.setUp();
    redisplay();
    OrderForm::Ask();
}

// Answers the position of the check as attached in orderItemWindow, or -1 for none. An article is
// checked against ART with 0 and, on an order of type A, against MAQ with 1. Changing the order of
// withLookup and orCheck there means changing these answers too.
int OrderItemForm::CheckOf(const QString& entry) {
    if (entry.compare(kArticle, Qt::CaseInsensitive) == 0) return assetOrder() ? 1 : 0;
    if (const DimensionDef* d = dimensions_.ofEntry(entry)) {
        if (clip(dimensions_.activeName(*d)).isEmpty()) return -1;  // inactive: not validated
        // 1 selects the DTX values, keyed by company and dimension name; 0 selects the shared DTS
        // values, keyed by the name alone.
        return dimensions_.valuesPerCompany(*d) ? 1 : 0;
    }
    return OrderForm::CheckOf(entry);
}

void OrderItemForm::BeforeLookup(const QString& entry) {
    // The dimension look-ups show the values of the dimension named in GLO:INDICE.
    if (const DimensionDef* d = dimensions_.ofEntry(entry)) GLO.INDICE = dimensions_.activeName(*d);
}

// Handles a value that was typed and found. A value not found changes nothing, and entries other
// than the article and the dimensions return before the redisplay. The price is left alone here,
// because only the look-up button brings one.
void OrderItemForm::AfterCheck(const QString& entry, bool found) {
    if (!found) return;
    if (entry.compare(kArticle, Qt::CaseInsensitive) == 0)
        applyArticleDefaults();
    else if (const DimensionDef* d = dimensions_.ofEntry(entry))
        dimensions_.accepted(*d);
    else
        return;
    redisplay();
}

void OrderItemForm::AfterLookupButton(const QString& entry, Long response) {
    // RLP is read as the look-up left it. An asset order takes no price from it, since its article
    // comes from MAQ.
    if (entry.compare(kArticle, Qt::CaseInsensitive) == 0) {
        // The price list's price comes only with an article chosen in the look-up.
        if (!assetOrder() && response == RequestCompleted) OCPI.PCIO_UNT = RLP.PRECIO;
        applyArticleDefaults();
    } else if (const DimensionDef* d = dimensions_.ofEntry(entry)) {
        dimensions_.accepted(*d);
    }
}

// Sets GLO.UND, which the look-up of commercial units uses as a key, so the article has to be
// accepted before that look-up can offer the right units. An asset has the fixed unit UND and its
// description comes from the MAQ buffer.
void OrderItemForm::applyArticleDefaults() {
    QString description;
    if (assetOrder()) {
        GLO.UND = "UND";
        description = clip(MAQ.DESCRIPCION);
    } else {
        ART.COMPANIA = GLO.CIAUSR;
        ART.BODEGA = GLO.BODEGA;
        ART.ARTICULO = OCPI.ARTICULO;
        // An article that cannot be read leaves an empty buffer, so that the unit and description
        // below become blank instead of those of an article read earlier.
        if (ART.fetch(ARTTable::ARTLLAVE) != errc::NoError) ART.clear();
        GLO.UND = ART.UNIDAD;
        description = clip(ART.DESCRIPCION);
    }
    // The article's description replaces what was typed, each time the article is accepted.
    if (OCPI.DESCRIPCION.str() != description) OCPI.DESCRIPCION = description;
}

// This and the next two overrides are how dimensions_ acts on the window without knowing the form.
// The definition's entry name serves directly as the control name.
void OrderItemForm::setDimensionEnabled(const DimensionDef& dimension, bool enabled) {
    setEnabled(QLatin1String(dimension.entry), enabled);
}

void OrderItemForm::setDimensionRequired(const DimensionDef& dimension, bool required) {
    setRequired(QLatin1String(dimension.entry), required);
}

void OrderItemForm::setDimensionDescription(const DimensionDef& dimension, const QString& text) {
    // Writes the window local that the display beside the entry reads; its control has the same
    // name with a question mark in front.
    setLocal(QLatin1String(dimension.description), cutCString(text, 36));
}

void FRMOCPI() { shell::runProcedure<OrderItemForm>(); }

}  // namespace norva::orders
