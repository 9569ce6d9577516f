// The cost dimensions of an order line: the transaction's required dimensions, activation and
// filling from the hierarchy.
#include "norva/orders/cost_dimensions.h"

#include <utility>

#include "norva/shell/sql_report.h"
#include "platform/core/file_manager.h"
#include "services/ruska/ruska.h"
#include "suite/globals.h"

namespace norva::orders {

using namespace suite;

namespace {

// Queued in RRU by setUp() when VCO has no row; the setup carries on after it.
const QString kMissingParameters = QStringLiteral("--REVISE PARAMETROS DE COMPRAS");

// Both sides of a name comparison are brought to this form, so " Area " and "AREA" match.
QString capitals(const QString& name) { return clip(name).trimmed().toUpper(); }

/// The description of the value `code` of dimension `name`: per company in DTX, or shared in
/// DTS; blank when the value has no row.
QString valueDescription(bool perCompany, const QString& name, const QString& code) {
    // The buffer is cleared before the key is filled, and again when the fetch fails, so that a
    // code without a row yields a blank text and not the description of the row read before.
    if (perCompany) {
        DTX.clear();
        DTX.COMPANIA = GLO.CIAUSR;
        DTX.INDICE = name;
        DTX.CODIGO = code;
        if (DTX.fetch(DTXTable::DTXLLAVE) != errc::NoError) DTX.clear();
        return DTX.DESCRIPCION.str();
    }
    // The shared table has no company in its key; otherwise the steps are those of the DTX branch.
    DTS.clear();
    DTS.INDICE = name;
    DTS.CODIGO = code;
    if (DTS.fetch(DTSTable::DTSLLAVE) != errc::NoError) DTS.clear();
    return DTS.DESCRIPCION.str();
}

}  // namespace

// The position in this table is the dimension's identity: states_ runs parallel to it, and the
// lookups turn a reference into an index by its address. The vector is built once and is const, so
// references and pointers into it stay valid.
const std::vector<DimensionDef>& costDimensions() {
    static const std::vector<DimensionDef> dimensions = {
        {"Ubicacion", &OCPITable::UBICACION, "?OCPI:UBICACION", "&Ubicación Geográfica:", "@s16",
         "?Button13", "LOC:DSCUBICACION", "Ubicación Geográfica"},
        {"Area", &OCPITable::AREA, "?OCPI:AREA", "Area :", "@s20", "?Button7", "LOC:DSCAREA",
         "Area"},
        {"Ccosto", &OCPITable::CCOSTO, "?OCPI:CCOSTO", "Ccosto :", "@s20", "?Button9",
         "LOC:DSCCCOSTO", "Centro de Costo"},
        {"Depto", &OCPITable::DPTO, "?OCPI:DPTO", "Departamento :", "@s20", "?Button8",
         "LOC:DSCDPTO", "Departamento"},
        {"Grupo", &OCPITable::GRUPO, "?OCPI:GRUPO", "Grupo :", "@s12", "?Button14", "LOC:DSCGRUPO",
         "Departamento"},
        {"SubGrupo", &OCPITable::SUBGRUPO, "?OCPI:SUBGRUPO", "SubGrupo :", "@s12", "?Button15",
         "LOC:DSCSUBGRUPO", "Departamento"},
        {"Proyecto", &OCPITable::PROYECTO, "?OCPI:PROYECTO", "Proyecto:", "@s4", "?Button10",
         "LOC:DSCPROYECTO", "Proyecto al que entra el Articulo"},
        {"Seccion", &OCPITable::SECCION, "?OCPI:SECCION", "Seccion :", "@s4", "?Button11",
         "LOC:DSCSECCION", "Seccion"},
        {"Sucursal", &OCPITable::SUCURSAL, "?OCPI:SUCURSAL", "Sucursal :", "@s4", "?Button12",
         "LOC:DSCSUCURSAL", "Sucursal"},
        {"Producto", &OCPITable::PRODUCTO, "?OCPI:PRODUCTO", "&Producto :", "@s16", "?Button16",
         "LOC:DSCPRODUCTO", "Producto del Movimiento"},
    };
    return dimensions;
}

// One state for each dimension at the same index, all starting with a blank name, which means
// inactive.
CostDimensions::CostDimensions(DimensionView& view)
    : view_(view), states_(costDimensions().size()) {}

// Gives the index shared by costDimensions() and states_, or -1 for a name that is no dimension's:
// "area" gives 1, the second row.
int CostDimensions::indexOfName(const QString& name) const {
    const QString wanted = capitals(name);
    const auto& dimensions = costDimensions();
    for (size_t i = 0; i < dimensions.size(); ++i)
        if (QString::fromUtf8(dimensions[i].name).toUpper() == wanted) return static_cast<int>(i);
    return -1;
}

const DimensionDef* CostDimensions::ofEntry(const QString& entry) const {
    for (const DimensionDef& d : costDimensions())
        if (entry.compare(QLatin1String(d.entry), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// The index is the distance from the table's first element, so `dimension` must be a reference
// into costDimensions() itself; a copy of a definition would give a meaningless index. The third
// row, Ccosto, gives 2.
QString CostDimensions::activeName(const DimensionDef& dimension) const {
    return states_[static_cast<size_t>(&dimension - costDimensions().data())].name.str();
}

bool CostDimensions::valuesPerCompany(const DimensionDef& dimension) const {
    return states_[static_cast<size_t>(&dimension - costDimensions().data())].perCompany != 0;
}

// Reads TRA.TRANS from the buffer, so setUp() must have filled TRA before it builds this text.
QString CostDimensions::transactionStatement() const {
    return QStringLiteral("SELECT * FROM TRR WHERE TRR.COMPANIA = ") + ruska::FNSQLFMT(GLO.CIAUSR) +
           QStringLiteral(" AND ") + QStringLiteral("TRR.TRANS = ") + ruska::FNSQLFMT(TRA.TRANS);
}

void CostDimensions::setUp() {
    required_.clear();

    // The purchasing parameters: their transaction names the required dimensions.
    VCO.sql(QStringLiteral("SELECT * FROM VCO "));
    shell::statementSucceededShort(VCO, QStringLiteral(" VCO "));
    // Only the first parameter row is used. It stays in the VCO buffer after the close, where
    // TRANSCOMPRA is taken from below.
    const bool parameters = VCO.next() == errc::NoError;
    VCO.access().close();
    if (!parameters) {
        RRU.clear();
        RRU.TEXTO = kMissingParameters;
        RRU.add();
    }

    // TRA.TRANS is needed beyond this method: the TRR statement is built from it, and
    // fillFromHierarchy() checks its children against it.
    TRA.clear();
    TRA.COMPANIA = clip(GLO.CIAUSR);
    TRA.TRANS = clip(VCO.TRANSCOMPRA);
    TRA.fetch(TRATable::TRALLAVE);

    // The same text is sent twice: first to learn whether there is a row at all, then, once the
    // dimensions are switched off, to read the rows from the start.
    const QString statement = transactionStatement();
    TRR.sql(statement);
    shell::statementSucceededBare(TRR);
    const bool any = TRR.next() == errc::NoError;
    TRR.access().close();
    // Leaving here keeps required_ empty and the view untouched, so no dimension is switched off
    // for a transaction that requires none.
    if (!any) return;

    // The transaction requires dimensions: every one is off until its row activates it.
    for (const DimensionDef& d : costDimensions()) {
        view_.setDimensionDescription(d, QString());
        view_.setDimensionEnabled(d, false);
        view_.setDimensionRequired(d, false);
    }
    TRR.sql(statement);
    shell::statementSucceededBare(TRR);
    // Read whole before the dimensions are looked at, which reads other tables.
    std::vector<RequiredDimension> rows;
    while (TRR.next() == errc::NoError)
        rows.push_back({TRR.COMPANIA, TRR.BODEGA, TRR.TRANS, TRR.INDICE});
    TRR.access().close();
    for (const RequiredDimension& row : rows) {
        GLO.INDICE = row.INDICE;
        // VERDTR has to run before activate(), which takes the company-values flag from DTR. A
        // name for which it answers blank is skipped: it does not enter required_ and its
        // dimension stays off.
        if (clip(ruska::VERDTR(clip(GLO.INDICE))).isEmpty()) continue;
        required_.push_back(row);
        activate();
    }
}

// Works on two things the caller must have set: the name in GLO:INDICE and the DTR row of that
// same dimension. A name outside the table returns before the view or any state changes.
void CostDimensions::activate() {
    const int i = indexOfName(GLO.INDICE);
    if (i < 0) return;
    const DimensionDef& d = costDimensions()[static_cast<size_t>(i)];
    State& state = states_[static_cast<size_t>(i)];
    view_.setDimensionEnabled(d, true);
    view_.setDimensionRequired(d, true);
    // Storing the name is what makes the dimension active for activeName(), and accepted() later
    // puts it back into GLO:INDICE.
    state.name = GLO.INDICE;
    state.perCompany = DTR.VALORESCIA;
    view_.setDimensionDescription(
        d, valueDescription(state.perCompany != 0, GLO.INDICE, (OCPI.*d.member).str()));
}

// For an inactive dimension the name is blank, so activate() finds no index and changes nothing.
void CostDimensions::accepted(const DimensionDef& dimension) {
    GLO.INDICE = activeName(dimension);
    // The definition read again: the flag comes from this dimension's row, whatever dimension
    // was read last.
    ruska::VERDTR(clip(GLO.INDICE));
    activate();
    // GLO:INDICE still names the accepted dimension here, and the hierarchy query uses it as the
    // parent's name.
    fillFromHierarchy((OCPI.*dimension.member).str());
}

// Transaction codes must match in case, with trailing blanks ignored, while dimension names are
// compared in capitals.
bool CostDimensions::isRequired(const QString& transaction, const QString& name) const {
    for (const RequiredDimension& r : required_)
        if (clip(r.TRANS) == clip(transaction) && capitals(r.INDICE) == capitals(name)) return true;
    return false;
}

void CostDimensions::fillFromHierarchy(const QString& parent) {
    TRC.clear();
    TRC.COMPANIA = clip(GLO.CIAUSR);
    TRC.INDICE = clip(GLO.INDICE);
    // Without a TRC row the cleared JERARQUIA differs from "1", so the method ends below and no
    // child is filled.
    if (TRC.fetch(TRCTable::TRCLLAVE) != errc::NoError) TRC.clear();
    if (clip(TRC.JERARQUIA).trimmed() != QLatin1String("1")) return;

    // Built before the loop below, which overwrites GLO:INDICE with each child's name.
    const QString statement = QStringLiteral("SELECT * FROM DTUP WHERE DTUP.COMPANIA = ") +
                              ruska::FNSQLFMT(clip(GLO.CIAUSR)) + QStringLiteral(" AND ") +
                              QStringLiteral("DTUP.INDICEPAPA = ") +
                              ruska::FNSQLFMT(clip(GLO.INDICE)) + QStringLiteral(" AND ") +
                              QStringLiteral("DTUP.CODIGOPAPA = ") + ruska::FNSQLFMT(clip(parent));
    DTUP.sql(statement);
    shell::statementSucceededNotice(DTUP, statement);
    // The children are copied out and DTUP closed first, since the loop's VERDTR and activate()
    // calls work on other tables and shared buffers.
    std::vector<std::pair<QString, QString>> children;
    while (DTUP.next() == errc::NoError)
        children.emplace_back(DTUP.INDICEHIJO.str(), DTUP.CODIGOHIJO.str());
    DTUP.access().close();
    // One level only: a child filled here starts no query of its own.
    for (const auto& [child, value] : children) {
        // After the loop GLO:INDICE holds the last child's name, not the parent's, so a caller
        // that needs the parent again must set it anew.
        GLO.INDICE = child;
        if (clip(ruska::VERDTR(clip(GLO.INDICE))).isEmpty()) continue;
        // A child counts only if the current transaction requires it; the others keep the value
        // the line already has.
        if (!isRequired(TRA.TRANS, child)) continue;
        const int i = indexOfName(child);
        if (i < 0) continue;
        // Replaces whatever the line held for the child. The value must be in OCPI before
        // activate(), which looks up the description of the value it finds there.
        OCPI.*costDimensions()[static_cast<size_t>(i)].member = clip(value);
        activate();
    }
}

}  // namespace norva::orders
