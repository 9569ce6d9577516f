// The demo data set: two companies with their suppliers, buyers, articles, requisitions,
// quotations, purchase orders in every processing state and goods receipts.
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <initializer_list>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "suite/schema.h"
#include "suite/tables.h"

namespace suite {

namespace {

struct Field {
    const char* column;
    QVariant value;
};

/// Inserts rows with bound values; column names are checked against the table model.
class RowWriter {
public:
    RowWriter() : db_(norva::Database::connection()), dialect_(norva::Database::dialect()) {}

    void insert(const norva::TableDef& def, std::initializer_list<Field> fields) {
        insert(def, std::vector<Field>(fields));
    }

    void insert(const norva::TableDef& def, const std::vector<Field>& fields) {
        if (!error_.isEmpty()) return;
        QStringList names;
        QStringList marks;
        std::vector<QVariant> values;
        for (const Field& field : fields) {
            const int index = def.columnIndex(QLatin1String(field.column));
            if (index < 0) {
                error_ = QStringLiteral("%1 has no column %2").arg(def.name, field.column);
                return;
            }
            const norva::ColumnDef& column = def.columns[index];
            names << column.name;
            marks << QStringLiteral("?");
            values.push_back(bindValue(column, field.value));
        }
        QSqlQuery q(db_);
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(def.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (const QSqlError e = norva::prepareStatement(q, sql); e.isValid()) {
            error_ = sql + QStringLiteral(": ") + norva::failureText(e);
            return;
        }
        for (const QVariant& value : values) q.addBindValue(value);
        if (const QSqlError e = norva::runStatement(q); e.isValid()) {
            error_ = sql + QStringLiteral(": ") + norva::failureText(e);
            // Freed only after the rollback: PostgreSQL refuses to free a statement inside
            // the failed transaction.
            failed_ = std::move(q);
        }
    }

    const QString& error() const { return error_; }

private:
    // Fits a value to its column before binding. Both text types are shortened according to the
    // column's size, so an overlong demo text is cut here before it reaches the database; other
    // types go to the dialect as they are.
    QVariant bindValue(const norva::ColumnDef& column, const QVariant& value) const {
        switch (column.type) {
            case norva::ColumnType::CString:
                return dialect_.bindValue(column.type,
                                          norva::cutCString(value.toString(), column.size));
            case norva::ColumnType::String:
                return dialect_.bindValue(column.type,
                                          norva::clip(value.toString().left(column.size)));
            default:
                return dialect_.bindValue(column.type, value);
        }
    }

    QSqlDatabase& db_;
    norva::Dialect dialect_;
    QString error_;
    QSqlQuery failed_;
};

// Gives a line number as four digits padded with zeros: 7 becomes "0007", while 12345 keeps its
// five digits. Requisition, quotation, order and receipt lines are linked through this text, so
// both ends of a link must use it.
QString item(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

// ---- Reference data ---------------------------------------------------------------------------

struct Article {
    const char* code;
    const char* description;
    const char* unit;   // inventory unit
    const char* sale;   // commercial unit ordered
    const char* group;  // imputation group
    // Price of one commercial unit, since the loaders multiply it by quantities counted in that
    // unit: TOR-0001 is 48000 per CJ, and 6 CJ come to 288000.
    double price;
};

// Articles of company 01, warehouse 01.
const std::vector<Article> kArticles = {
    {"ACE-0001", "Lámina de acero HR 1/8\" x 4' x 8'", "UND", "UND", "G19", 285000},
    {"ACE-0002", "Varilla corrugada 1/2\" x 6 m", "UND", "UND", "G19", 32500},
    {"TOR-0001", "Tornillo hexagonal galvanizado 3/8\" x 2\"", "UND", "CJ", "G19", 48000},
    {"SOL-0001", "Soldadura E6013 1/8\"", "KG", "KG", "G19", 18500},
    {"PIN-0001", "Pintura anticorrosiva gris", "GL", "GL", "G19", 96000},
    {"PIN-0002", "Thinner corriente", "GL", "GL", "G19", 28000},
    {"CAB-0001", "Cable de cobre THHN 12 AWG", "MT", "MT", "G19", 3200},
    {"CAB-0002", "Cable encauchetado 3x14", "MT", "MT", "G19", 5400},
    {"PAP-0001", "Papel bond carta 75 g, resma", "UND", "UND", "G19", 16500},
    {"PAP-0002", "Carpeta legajadora de cartón", "UND", "CJ", "G19", 38000},
    {"ASE-0001", "Desengrasante industrial biodegradable", "GL", "GL", "G19", 52000},
    {"EPP-0001", "Guantes de nitrilo talla M", "UND", "CJ", "G19", 45000},
    {"EPP-0002", "Casco de seguridad dieléctrico", "UND", "UND", "G19", 38500},
    {"ALI-0001", "Café molido tostado", "KG", "KG", "G05", 32000},
    {"ALI-0002", "Azúcar refinada", "KG", "KG", "G05", 4800},
    {"ALI-0003", "Arroz blanco", "KG", "KG", "EXC", 4200},
};

// Assets of company 01, ordered on requisitions of type 'A'.
const std::vector<Article> kAssets = {
    {"ACT-0001", "Montacargas eléctrico 2.5 t", "UND", "UND", "G19", 98500000},
    {"ACT-0002", "Compresor de aire 10 HP", "UND", "UND", "G19", 14200000},
    {"ACT-0003", "Computador portátil 14\" 16 GB", "UND", "UND", "G19", 4350000},
    {"ACT-0004", "Camión NHR 4.5 t", "UND", "UND", "G19", 189000000},
};

// Articles of company 02, warehouse 01.
const std::vector<Article> kHardware = {
    {"FER-0001", "Martillo de uña 16 oz", "UND", "UND", "G19", 24000},
    {"FER-0002", "Cinta métrica 5 m", "UND", "UND", "G19", 15000},
    {"FER-0003", "Candado de seguridad 40 mm", "UND", "UND", "G19", 21000},
};

// Searches articles, assets and hardware in that order; the first match wins. An unknown code
// yields ACE-0001, not an error, so the codes in the requisitions must match these lists exactly.
// The reference points into the constant lists and stays valid for the whole load.
const Article& articleFor(const char* code) {
    for (const auto* list : {&kArticles, &kAssets, &kHardware})
        for (const Article& a : *list)
            if (qstrcmp(a.code, code) == 0) return a;
    return kArticles.front();
}

// Percentage for an imputation group; callers divide it by 100. A group without a branch, such as
// EXC, gives 0. The figures repeat the TASA of the IPF rows loaded below and must be changed
// together with them.
double taxRate(const char* group) {
    if (qstrcmp(group, "G19") == 0) return 19;
    if (qstrcmp(group, "G05") == 0) return 5;
    return 0;
}

// Must keep the same branches as taxRate. The result is the key under which the tax of a quotation
// or order is summed, so articles of one group end up in one tax row.
const char* taxCode(const char* group) {
    if (qstrcmp(group, "G19") == 0) return "IVA19";
    if (qstrcmp(group, "G05") == 0) return "IVA05";
    return "IVAEXC";
}

// Cost dimension sets of the lines: area, department, cost centre, project, ..., location.
struct Dimensions {
    const char* area;
    const char* dpto;
    const char* ccosto;
    const char* proyecto;
    const char* ubicacion;
};
// Each set repeats a link of loadDimensions: cost centre 2101 goes with OPE and MANT, 1101 with
// ADM and COMP, 3101 with COM and VTAS, 2102 with OPE and LOG. A set that breaks a pair would
// contradict the hierarchy loaded for company 01.
const Dimensions kPlanta{"OPE", "MANT", "2101", "", "ANT"};
const Dimensions kAdmin{"ADM", "COMP", "1101", "", "ANT"};
const Dimensions kVentas{"COM", "VTAS", "3101", "P001", "CUN"};
const Dimensions kProyecto{"OPE", "LOG", "2102", "P002", "ANT"};

// Appends to the caller's row, so requisition and order lines share these five column names; RQUI
// and OCPI must both have them, or the insert stops with an unknown column. An empty project is
// written as an empty text, not left out.
void addDimensions(std::vector<Field>& fields, const Dimensions& d) {
    fields.push_back({"AREA", d.area});
    fields.push_back({"DPTO", d.dpto});
    fields.push_back({"CCOSTO", d.ccosto});
    fields.push_back({"PROYECTO", d.proyecto});
    fields.push_back({"UBICACION", d.ubicacion});
}

/// The greatest number of the demo's purchase orders.
int lastOrderNumber();

void loadReferenceData(RowWriter& w) {
    // Cities (municipality codes of the national statistics office).
    const char* cities[][3] = {
        {"05001", "Medellín", "Antioquia"},    {"11001", "Bogotá D.C.", "Cundinamarca"},
        {"76001", "Cali", "Valle del Cauca"},  {"08001", "Barranquilla", "Atlántico"},
        {"68001", "Bucaramanga", "Santander"}, {"17001", "Manizales", "Caldas"}};
    for (const auto& c : cities)
        w.insert(CIUTable::definition(),
                 {{"MUNICIPIO", c[0]}, {"NOMBRE", c[1]}, {"DEPARTAMENTO", c[2]}});

    w.insert(EPRTable::definition(), {{"COMPANIA", "01"},
                                      {"NOMBRE", "Distribuidora Andina S.A.S."},
                                      {"NIT", "900123456-7"},
                                      {"DIRECCION", "Calle 45 # 12-30"},
                                      {"TELEFONO", "(604) 444 1234"},
                                      {"MUNICIPIO", "05001"}});
    w.insert(EPRTable::definition(), {{"COMPANIA", "02"},
                                      {"NOMBRE", "Ferretería El Nogal Ltda."},
                                      {"NIT", "800987654-3"},
                                      {"DIRECCION", "Carrera 7 # 22-15"},
                                      {"TELEFONO", "(601) 345 6789"},
                                      {"MUNICIPIO", "11001"}});

    // Warehouses; the rows with a blank company name the codes for every company.
    const char* warehouses[][3] = {{"01", "01", "Bodega Principal Medellín"},
                                   {"01", "02", "Bodega de Materias Primas"},
                                   {"02", "01", "Almacén Centro"},
                                   {"02", "02", "Almacén Norte"},
                                   {"", "01", "Bodega Principal"},
                                   {"", "02", "Bodega Secundaria"}};
    for (const auto& b : warehouses)
        w.insert(BDGTable::definition(),
                 {{"COMPANIA", b[0]}, {"BODEGA", b[1]}, {"DESCRIPCION", b[2]}});

    // Suppliers, the carrier and the company itself as ship-to party.
    const char* parties[][8] = {
        {"860002536", "Aceros del Valle S.A.", "860002536-1", "Calle 10 # 38-45 Acopi",
         "(602) 690 1122", "6901123", "76001", "ventas@acerosdelvalle.com.co"},
        {"890900123", "Eléctricos Bolívar Ltda.", "890900123-4", "Carrera 52 # 14-60",
         "(604) 361 2200", "3612201", "05001", "pedidos@electricosbolivar.co"},
        {"800145678", "Suministros Industriales Tequendama S.A.S.", "800145678-2",
         "Av. Calle 13 # 68-40", "(601) 412 3344", "4123345", "11001",
         "comercial@tequendama.com.co"},
        {"890100456", "Químicos y Solventes del Caribe S.A.", "890100456-7", "Vía 40 # 73-290",
         "(605) 368 9900", "", "08001", "ventas@quimicaribe.co"},
        {"900456789", "Papelería Continental Ltda.", "900456789-0", "Calle 50 # 46-36 Of. 301",
         "(604) 511 4455", "", "05001", "pedidos@papeleriacontinental.co"},
        {"830067890", "Seguridad Industrial Andina S.A.S.", "830067890-5", "Carrera 68D # 17-50",
         "(601) 744 5566", "7445567", "11001", "info@seguridadandina.co"},
        {"900789012", "Alimentos La Cosecha S.A.S.", "900789012-3", "Carrera 27 # 36-14",
         "(607) 632 1010", "", "68001", "ventas@lacosecha.co"},
        {"900321654", "Ferretería La Ñapa S.A.S.", "900321654-8", "Carrera 15 # 33-12",
         "(607) 634 7788", "", "68001", "lanapa@ferreterialanapa.co"},
        {"900112233", "Transportes La Sabana S.A.S.", "900112233-6", "Autopista Norte km 18",
         "(601) 555 8899", "5558890", "11001", "despachos@tsabana.co"},
        {"900123456", "Distribuidora Andina S.A.S.", "900123456-7",
         "Calle 45 # 12-30, Bodega Principal", "(604) 444 1234", "4441235", "05001",
         "compras@distriandina.co"},
    };
    for (const auto& p : parties)
        w.insert(PROTable::definition(), {{"IDTERCERO", p[0]},
                                          {"RAZONSOCIAL", p[1]},
                                          {"NIT", p[2]},
                                          {"DIRECCION", p[3]},
                                          {"TELEFONOS", p[4]},
                                          {"FAX", p[5]},
                                          {"CIUDAD", p[6]},
                                          {"EMAIL", p[7]}});

    const char* buyers[][4] = {{"43512345", "Ana María", "Restrepo Gómez", "Jefe de Compras"},
                               {"71234567", "Carlos Andrés", "Muñoz Pérez", "Comprador"},
                               {"1036612345", "Luisa Fernanda", "Ospina Vélez", "Compradora"},
                               {"98765432", "Jorge Iván", "Cardona Ríos", "Comprador de activos"}};
    for (const auto& f : buyers)
        w.insert(FUNTable::definition(),
                 {{"CODIGO", f[0]}, {"NOMBRE", f[1]}, {"APELLIDOS", f[2]}, {"CARGO", f[3]}});

    // Commercial units per company and warehouse, each against its inventory unit.
    struct Unit {
        const char* base;
        const char* sale;
        const char* description;
        double factor;
    };
    const Unit units[] = {{"UND", "UND", "Unidad", 1},
                          {"KG", "KG", "Kilogramo", 1},
                          {"MT", "MT", "Metro", 1},
                          {"GL", "GL", "Galón", 1},
                          {"UND", "CJ", "Caja x 100", 100}};
    const char* unitPlaces[][2] = {{"01", "01"}, {"01", "02"}, {"02", "01"}};
    for (const auto& place : unitPlaces)
        for (const Unit& u : units)
            w.insert(UNCTable::definition(), {{"COMPANIA", place[0]},
                                              {"BODEGA", place[1]},
                                              {"UNIDAD", u.base},
                                              {"UNDCIAL", u.sale},
                                              {"DESCRIPCION", u.description},
                                              {"FACTOR", u.factor}});

    // Articles with their price list.
    for (const Article& a : kArticles) {
        w.insert(ARTTable::definition(), {{"COMPANIA", "01"},
                                          {"BODEGA", "01"},
                                          {"ARTICULO", a.code},
                                          {"IMPUTACION", a.group},
                                          {"DESCRIPCION", a.description},
                                          {"UNIDAD", a.unit}});
        w.insert(RLPTable::definition(), {{"COMPANIA", "01"},
                                          {"BODEGA", "01"},
                                          {"LISTA", "01"},
                                          {"ARTICULO", a.code},
                                          {"PRECIO", a.price},
                                          {"MONEDA", "COP"}});
    }
    for (const char* code : {"ACE-0001", "ACE-0002", "SOL-0001", "PIN-0001"}) {
        const Article& a = articleFor(code);
        w.insert(ARTTable::definition(), {{"COMPANIA", "01"},
                                          {"BODEGA", "02"},
                                          {"ARTICULO", a.code},
                                          {"IMPUTACION", a.group},
                                          {"DESCRIPCION", a.description},
                                          {"UNIDAD", a.unit}});
    }
    for (const Article& a : kHardware) {
        w.insert(ARTTable::definition(), {{"COMPANIA", "02"},
                                          {"BODEGA", "01"},
                                          {"ARTICULO", a.code},
                                          {"IMPUTACION", a.group},
                                          {"DESCRIPCION", a.description},
                                          {"UNIDAD", a.unit}});
        w.insert(RLPTable::definition(), {{"COMPANIA", "02"},
                                          {"BODEGA", "01"},
                                          {"LISTA", "01"},
                                          {"ARTICULO", a.code},
                                          {"PRECIO", a.price},
                                          {"MONEDA", "COP"}});
    }
    for (const Article& a : kAssets)
        w.insert(MAQTable::definition(), {{"COMPANIA", "01"},
                                          {"ACTIVO", a.code},
                                          {"DESCRIPCION", a.description},
                                          {"UBICACION", "ANT"}});

    // Imputation groups and their lines (the tax rate applied to a line's value), and accounts.
    for (const char* company : {"01", "02"}) {
        w.insert(IPFTable::definition(), {{"COMPANIA", company},
                                          {"IMPUTACION", "G19"},
                                          {"CODIGO", "IVA19"},
                                          {"TASA", 19.0},
                                          {"DESCRIPCION", "IVA descontable 19%"},
                                          {"CUENTA", "24080501"}});
        w.insert(IPFTable::definition(), {{"COMPANIA", company},
                                          {"IMPUTACION", "G05"},
                                          {"CODIGO", "IVA05"},
                                          {"TASA", 5.0},
                                          {"DESCRIPCION", "IVA descontable 5%"},
                                          {"CUENTA", "24080502"}});
        w.insert(IPFTable::definition(), {{"COMPANIA", company},
                                          {"IMPUTACION", "EXC"},
                                          {"CODIGO", "IVAEXC"},
                                          {"TASA", 0.0},
                                          {"DESCRIPCION", "Excluido de IVA"},
                                          {"CUENTA", "14350101"}});
        const char* accounts[][3] = {{"14350101", "Mercancías no fabricadas por la empresa", "DB"},
                                     {"15240501", "Maquinaria y equipo", "DB"},
                                     {"22050501", "Proveedores nacionales", "CR"},
                                     {"24080501", "IVA descontable 19%", "DB"},
                                     {"24080502", "IVA descontable 5%", "DB"}};
        for (const auto& a : accounts)
            w.insert(
                CUETable::definition(),
                {{"COMPANIA", company}, {"CUENTA", a[0]}, {"NOMBRE", a[1]}, {"NATURALEZA", a[2]}});
    }

    w.insert(MNDTable::definition(), {{"MONEDA", "COP"}, {"NOMBRE", "Peso colombiano"}});
    w.insert(MNDTable::definition(), {{"MONEDA", "USD"}, {"NOMBRE", "Dólar estadounidense"}});
    w.insert(MNDTable::definition(), {{"MONEDA", "EUR"}, {"NOMBRE", "Euro"}});

    const char* annexes[][3] = {
        {"01", "Marcación estándar",
         "Marcar cada caja con el número de la orden de compra y la bodega de destino."},
        {"02", "Pago a 30 días",
         "Pago a 30 días fecha de factura, previa entrega a satisfacción y radicación de la "
         "factura electrónica."},
        {"03", "Garantía", "El proveedor garantiza los bienes por doce (12) meses."},
        {"04", "Póliza de cumplimiento",
         "El proveedor constituirá póliza de cumplimiento por el 10% del valor de la orden."}};
    for (const auto& a : annexes)
        w.insert(ANXTable::definition(), {{"ANEXO", a[0]}, {"DESCRIPCION", a[1]}, {"TEXTO", a[2]}});

    w.insert(VIATable::definition(), {{"VIA", "TER"}, {"DESCRIPCION", "Terrestre"}});
    w.insert(VIATable::definition(), {{"VIA", "AER"}, {"DESCRIPCION", "Aéreo"}});
    w.insert(VIATable::definition(), {{"VIA", "MAR"}, {"DESCRIPCION", "Marítimo"}});

    struct PaymentForm {
        const char* code;
        const char* description;
        int days;
    };
    const PaymentForm forms[] = {{"CONTADO", "Contado", 0},
                                 {"30DIAS", "Crédito a 30 días", 30},
                                 {"60DIAS", "Crédito a 60 días", 60},
                                 {"ANTICIPO50", "50% anticipo, saldo contra entrega", 0}};
    for (const PaymentForm& f : forms)
        w.insert(
            FPFTable::definition(),
            {{"CODIGO", f.code}, {"DESCRIPCION", f.description}, {"TIPO", "P"}, {"DIAS", f.days}});

    w.insert(PLTTable::definition(), {{"TIPO", "Documento"},
                                      {"CODIGO", "OCPSTD"},
                                      {"NOMBRE", "Orden de compra estándar"},
                                      {"ARCHIVO", "OCPSTD.dll"}});
    w.insert(PLTTable::definition(), {{"TIPO", "Documento"},
                                      {"CODIGO", "OCPCARTA"},
                                      {"NOMBRE", "Orden de compra tamaño carta"},
                                      {"ARCHIVO", "OCPCARTA.dll"}});

    // The purchasing parameters: the row with the blank key.
    w.insert(VCOTable::definition(), {{"COMPANIA", ""},
                                      {"MONEDA", "COP"},
                                      {"COMPLEMENTA", ""},
                                      {"ANEXOS", "1"},
                                      {"TRANSCOMPRA", "OC"},
                                      {"FORMATO", "OCPSTD"},
                                      {"FORMATO2", "OCPCARTA"}});

    // Suite variables: the report's logo row drives the order report.
    w.insert(VSVTable::definition(),
             {{"IDVARIABLE", "NORVA:REDONDEO"},
              {"DESCRIPCION", "Redondear los totales de la orden de compra"},
              {"TIPO", "N"},
              {"VALOR", "1"}});
    // The orders' numbers are written as the demo's own are, "OC-" and the number.
    w.insert(VSVTable::definition(), {{"IDVARIABLE", "Consecutivo:OCP"},
                                      {"DESCRIPCION", "Texto antes del número de cada orden"},
                                      {"TIPO", "S"},
                                      {"VALOR", "OC-"}});
    w.insert(VSVTable::definition(), {{"IDVARIABLE", "Rpt:Logo"},
                                      {"DESCRIPCION", "Logo de los reportes"},
                                      {"TIPO", "S"},
                                      {"VALOR", "logo.bmp"}});

    // Consecutive series. The orders' series stands at the last demo order's number, so the
    // first order made next follows the demo's own ("OC-1008" after "OC-1007").
    const std::tuple<const char*, int, const char*> series[] = {
        {"OCP", lastOrderNumber(), "Órdenes de compra"},
        {"RQU", 500, "Requisiciones"},
        {"CTZ", 200, "Cotizaciones"},
        {"RMR", 300, "Entradas de almacén"}};
    for (const auto& [prefix, current, description] : series)
        w.insert(GCSTable::definition(), {{"PREFIJO", prefix},
                                          {"ACTUAL", current},
                                          {"MAXIMO", 99999999},
                                          {"DESCRIPCION", description}});
}

// The demo's view-only group "CONS" keeps the windows' buttons that write without a form of their
// own (the imputation rebuild, the orders made from requisitions) disabled: TIPO '1' (always),
// LETRA 'D' (disabled), and each window marked as one with control rules.
void loadControlRules(RowWriter& w) {
    const char* application = "NORVA";
    struct Window {
        const char* process;
        const char* controls[2];
    };
    const Window windows[] = {{"Norva:BrwOCP", {"?Button16", "?Button13"}},
                              {"Norva:SlcRQUOCP", {"?Button5", "?Button6"}}};
    for (const auto& [process, controls] : windows) {
        for (const char* control : controls)
            w.insert(SSCCTable::definition(), {{"APLICACION", application},
                                               {"PROCESO", process},
                                               {"GRUPO", "CONS"},
                                               {"CONTROL", control},
                                               {"TIPO", "1"},
                                               {"LETRA", "D"}});
        w.insert(SPRCTable::definition(),
                 {{"APLICACION", application}, {"PROCESO", process}, {"REGLAS", 1}});
    }
}

// Loads the purchasing transaction, the dimensions it requires, their definitions, their values
// and the links between them. The INDICE text joins these tables, so its spelling, such as
// "Depto", must be the same in each list; the column name beside it, here DPTO, may differ.
void loadDimensions(RowWriter& w) {
    for (const char* company : {"01", "02"})
        w.insert(TRATable::definition(),
                 {{"COMPANIA", company}, {"TRANS", "OC"}, {"DESCRIPCION", "Orden de compra"}});
    // The purchasing transaction of company 01 requires area, department and cost centre.
    for (const char* index : {"Area", "Depto", "Ccosto"})
        w.insert(TRRTable::definition(),
                 {{"COMPANIA", "01"}, {"BODEGA", "01"}, {"TRANS", "OC"}, {"INDICE", index}});

    // Dimension definitions: values per company (DTX) or shared (DTS).
    const std::tuple<const char*, const char*, const char*, int> definitions[] = {
        {"Area", "AREA", "Área", 1},
        {"Depto", "DPTO", "Departamento", 1},
        {"Ccosto", "CCOSTO", "Centro de costo", 1},
        {"Proyecto", "PROYECTO", "Proyecto", 0},
        {"Ubicacion", "UBICACION", "Ubicación geográfica", 0}};
    // perCompany decides where a dimension's values belong: with 1, as for Area, they are in
    // companyValues and go to DTX; with 0, as for Proyecto, they are in sharedValues and go to
    // DTS. Moving a dimension means changing the flag and its list together.
    for (const auto& [index, code, description, perCompany] : definitions)
        w.insert(DTRTable::definition(), {{"INDICE", index},
                                          {"CODIGO", code},
                                          {"DESCRIPCION", description},
                                          {"VALORESCIA", perCompany}});

    const char* companyValues[][3] = {{"Area", "ADM", "Administración"},
                                      {"Area", "OPE", "Operaciones"},
                                      {"Area", "COM", "Comercial"},
                                      {"Depto", "CONT", "Contabilidad"},
                                      {"Depto", "COMP", "Compras"},
                                      {"Depto", "MANT", "Mantenimiento"},
                                      {"Depto", "LOG", "Logística"},
                                      {"Depto", "VTAS", "Ventas"},
                                      {"Ccosto", "1101", "Gerencia general"},
                                      {"Ccosto", "2101", "Planta de producción"},
                                      {"Ccosto", "2102", "Centro de distribución"},
                                      {"Ccosto", "3101", "Fuerza de ventas"}};
    for (const auto& v : companyValues)
        w.insert(DTXTable::definition(),
                 {{"COMPANIA", "01"}, {"INDICE", v[0]}, {"CODIGO", v[1]}, {"DESCRIPCION", v[2]}});
    const char* sharedValues[][3] = {{"Proyecto", "P001", "Ampliación de la bodega principal"},
                                     {"Proyecto", "P002", "Renovación de la flota"},
                                     {"Ubicacion", "ANT", "Antioquia"},
                                     {"Ubicacion", "CUN", "Cundinamarca"},
                                     {"Ubicacion", "VAL", "Valle del Cauca"}};
    for (const auto& v : sharedValues)
        w.insert(DTSTable::definition(),
                 {{"INDICE", v[0]}, {"CODIGO", v[1]}, {"DESCRIPCION", v[2]}});

    // The cost centre implies area and department; its hierarchy switch is on.
    const char* switches[][3] = {{"Ccosto", "1", "Centro de costo"},
                                 {"Area", "0", "Área"},
                                 {"Depto", "0", "Departamento"},
                                 {"Proyecto", "0", "Proyecto"}};
    for (const auto& s : switches)
        w.insert(
            TRCTable::definition(),
            {{"COMPANIA", "01"}, {"INDICE", s[0]}, {"JERARQUIA", s[1]}, {"DESCRIPCION", s[2]}});
    // Cost centre, then the area and the department it implies. Each entry gives two DTUP rows,
    // eight in total: 2101 becomes the parent of Area OPE and of Depto MANT. A cost centre added
    // to companyValues needs an entry here to imply anything.
    const char* links[][3] = {{"1101", "ADM", "COMP"},
                              {"2101", "OPE", "MANT"},
                              {"2102", "OPE", "LOG"},
                              {"3101", "COM", "VTAS"}};
    for (const auto& l : links) {
        w.insert(DTUPTable::definition(), {{"COMPANIA", "01"},
                                           {"INDICEPAPA", "Ccosto"},
                                           {"CODIGOPAPA", l[0]},
                                           {"INDICEHIJO", "Area"},
                                           {"CODIGOHIJO", l[1]}});
        w.insert(DTUPTable::definition(), {{"COMPANIA", "01"},
                                           {"INDICEPAPA", "Ccosto"},
                                           {"CODIGOPAPA", l[0]},
                                           {"INDICEHIJO", "Depto"},
                                           {"CODIGOHIJO", l[2]}});
    }
}

// ---- Requisitions, quotations, orders, receipts ----------------------------------------------

struct Line {
    const char* article;
    // Counted in the article's commercial unit: 4 of TOR-0001 means four CJ.
    double quantity;
};

struct Requisition {
    int number;
    const char* company;
    const char* warehouse;
    const char* type;    // 'S' stock, 'A' asset
    const char* charge;  // '1' direct charge
    // "3" means already ordered and fills the ordered quantity of the lines; keep it to
    // requisitions that an entry of kOrders covers, directly or through its quotation.
    const char* state;   // RQU:ESTADO
    QDate requested;
    int daysNeeded;
    const char* buyer;
    const char* via;
    // One set for the whole requisition, copied to each of its lines. It must not be null, as it
    // is dereferenced without a test.
    const Dimensions* dimensions;
    std::vector<Line> lines;
};

// Joins company, a fixed "01", warehouse, "RQU" and the number padded to six digits: 501 gives
// "010101RQU000501", and 515, from warehouse 02, "010102RQU000515". Rows that refer to a
// requisition rebuild its key here, so they agree without reading the database.
QString requisitionKey(const Requisition& r) {
    return QStringLiteral("%1%2%3RQU%4")
        .arg(QLatin1String(r.company), QLatin1String("01"), QLatin1String(r.warehouse))
        .arg(r.number, 6, 10, QLatin1Char('0'));
}

// The list is a function-local static, built on the first call and the same object afterwards.
// QuotedLine keeps pointers into it, so it must not be returned by value.
const std::vector<Requisition>& requisitions() {
    // clang-format off
    static const std::vector<Requisition> list = {
        // number, company, warehouse, type, direct charge, state, asked, days needed, buyer,
        // shipping way, dimensions, lines
        // Open direct-charge requisitions of company 01, warehouse 01.
        {501, "01", "01", "S", "1", "1", {2025, 3, 3}, 15, "43512345", "TER", &kPlanta,
         {{"ACE-0001", 12}, {"ACE-0002", 80}, {"SOL-0001", 25}}},
        {502, "01", "01", "S", "1", "", {2025, 3, 4}, 10, "71234567", "TER", &kAdmin,
         {{"PAP-0001", 40}, {"PAP-0002", 6}}},
        {503, "01", "01", "S", "1", "1", {2025, 3, 5}, 20, "1036612345", "TER", &kPlanta,
         {{"CAB-0001", 500}, {"CAB-0002", 250}, {"TOR-0001", 4}, {"EPP-0002", 15}}},
        {504, "01", "01", "S", "1", "2", {2025, 3, 6}, 8, "71234567", "TER", &kVentas,
         {{"ALI-0001", 20}, {"ALI-0002", 50}, {"ALI-0003", 50}}},
        {505, "01", "01", "A", "1", "1", {2025, 3, 7}, 45, "98765432", "MAR", &kProyecto,
         {{"ACT-0001", 1}, {"ACT-0002", 2}}},
        // Direct-charge requisitions already ordered (one order each, below).
        {506, "01", "01", "S", "1", "3", {2025, 2, 10}, 15, "43512345", "TER", &kPlanta,
         {{"PIN-0001", 30}, {"PIN-0002", 30}}},
        {507, "01", "01", "S", "1", "3", {2025, 2, 11}, 10, "71234567", "TER", &kPlanta,
         {{"EPP-0001", 10}, {"EPP-0002", 20}, {"ASE-0001", 12}}},
        {508, "01", "01", "S", "1", "3", {2025, 2, 12}, 12, "1036612345", "TER", &kAdmin,
         {{"PAP-0001", 60}, {"PAP-0002", 10}}},
        {509, "01", "01", "S", "1", "3", {2025, 2, 3}, 7, "43512345", "TER", &kPlanta,
         {{"ACE-0002", 120}, {"SOL-0001", 40}, {"TOR-0001", 6}}},
        {510, "01", "01", "S", "1", "3", {2025, 1, 20}, 30, "71234567", "AER", &kVentas,
         {{"ALI-0001", 10}, {"ALI-0002", 25}}},
        // More open ones: an asset requisition and a stock one with a blank state.
        {511, "01", "01", "A", "1", "1", {2025, 3, 10}, 30, "98765432", "TER", &kAdmin,
         {{"ACT-0003", 5}}},
        {512, "01", "01", "S", "1", "", {2025, 3, 11}, 5, "1036612345", "TER", &kPlanta,
         {{"CAB-0001", 300}, {"PIN-0002", 8}}},
        // Requisitions answered by quotations (not direct charge).
        {513, "01", "01", "S", "", "3", {2025, 2, 17}, 20, "43512345", "TER", &kPlanta,
         {{"ACE-0001", 20}, {"ACE-0002", 150}}},
        {514, "01", "01", "S", "", "2", {2025, 3, 12}, 20, "71234567", "TER", &kAdmin,
         {{"PAP-0001", 100}, {"ALI-0001", 12}}},
        // Two requisitions answered by one quotation, ordered from it (order 1007).
        {517, "01", "01", "S", "", "3", {2025, 3, 13}, 15, "43512345", "TER", &kPlanta,
         {{"ACE-0001", 10}, {"SOL-0001", 6}}},
        {518, "01", "01", "S", "", "3", {2025, 3, 14}, 15, "71234567", "TER", &kAdmin,
         {{"PAP-0002", 12}}},
        // Other warehouse and other company.
        {515, "01", "02", "S", "1", "1", {2025, 3, 6}, 10, "43512345", "TER", &kPlanta,
         {{"ACE-0001", 6}, {"PIN-0001", 10}}},
        {516, "02", "01", "S", "1", "1", {2025, 3, 6}, 10, "71234567", "TER", &kAdmin,
         {{"FER-0001", 24}, {"FER-0003", 12}}},
    };
    // clang-format on
    return list;
}

void loadRequisitions(RowWriter& w) {
    for (const Requisition& r : requisitions()) {
        // Turned into a norva::Date so that days can be added as a plain number: 3 March 2025 plus
        // 15 gives 18 March as the required date.
        const norva::Date requested = norva::dateToDay(r.requested);
        w.insert(RQUTable::definition(),
                 {{"CNSRQU", requisitionKey(r)},
                  {"COMPANIA", r.company},
                  {"BODEGA", r.warehouse},
                  {"NRO_RQU", QStringLiteral("RQ-%1").arg(r.number, 6, 10, QLatin1Char('0'))},
                  {"TIPO_REQ", r.type},
                  {"CARGOD", r.charge},
                  {"F_SOLICITUD", requested},
                  {"F_REQUERIDA", requested + r.daysNeeded},
                  {"ESTADO", r.state},
                  {"SOLICITANTE", r.buyer},
                  {"OBSERVACIONES",
                   QStringLiteral("Requisición de la bodega %1").arg(QLatin1String(r.warehouse))}});
        // The head's state decides for the lines too: with "3" the ordered quantity equals the
        // requested one, otherwise it is 0. Requisition 506 thus shows 30 of 30 for PIN-0001, and
        // 501 shows 0 of 12 for ACE-0001.
        const bool ordered = qstrcmp(r.state, "3") == 0;
        // Line numbers start at 1, as ++n runs before use. quotedLines counts the same way, which
        // makes ITEM_RQU of a quotation line hit the right row.
        int n = 0;
        for (const Line& line : r.lines) {
            const Article& a = articleFor(line.article);
            std::vector<Field> fields = {{"CNSRQU", requisitionKey(r)},
                                         {"ITEM_RQU", item(++n)},
                                         {"ARTICULO", a.code},
                                         {"DESCRIPCION", a.description},
                                         {"UPG", "01"},
                                         {"COMPRADOR", r.buyer},
                                         {"VIA", r.via},
                                         {"Q_SOLICITADA", line.quantity},
                                         {"Q_ORDENADA", ordered ? line.quantity : 0.0},
                                         {"UNDCIAL", a.sale},
                                         {"TRAMITE", ordered ? "3" : ""}};
            addDimensions(fields, *r.dimensions);
            w.insert(RQUITable::definition(), fields);
        }
    }
}

// An unknown number gives the first requisition, 501, not an error, so the numbers in kQuotations
// and kOrders must exist in the list.
const Requisition& requisition(int number) {
    for (const Requisition& r : requisitions())
        if (r.number == number) return r;
    return requisitions().front();
}

/// Quotation lines answer the requisition's lines one by one, at a price near the list price;
/// a quotation may answer a second requisition too, whose lines follow the first one's.
struct Quotation {
    int number;
    int requisition;
    const char* supplier;
    const char* state;
    QDate date;
    double priceFactor;
    // 0 means there is none, and the default lets an entry leave it out; only 204 sets it. The
    // second requisition has to share company and warehouse with the first, as the head takes both
    // from the first.
    int secondRequisition = 0;
};

// State "3" is on the two quotations an order was made from, 201 and 204; 202 and 203, with "1",
// both answer requisition 514.
const Quotation kQuotations[] = {
    {201, 513, "860002536", "3", {2025, 2, 20}, 0.97},
    {202, 514, "900456789", "1", {2025, 3, 14}, 1.02},
    {203, 514, "800145678", "1", {2025, 3, 15}, 0.99},
    {204, 517, "830067890", "3", {2025, 3, 17}, 1.01, 518},
};

/// A line a quotation answers: the requisition and its line number (1-based).
struct QuotedLine {
    // Points into the static list of requisitions(), so it owns nothing and stays valid after
    // quotedLines returns.
    const Requisition* requisition;
    int line;
};

/// The requisition lines a quotation answers, in the order of its own lines.
std::vector<QuotedLine> quotedLines(const Quotation& q) {
    std::vector<QuotedLine> lines;
    // Quotation 204 answers 517, with two lines, and 518, with one, so the result is 517/1, 517/2,
    // 518/1. The position in this vector gives the quotation's own line number, and both
    // loadQuotations and loadOrders rely on that order.
    for (int number : {q.requisition, q.secondRequisition}) {
        // Must come before the search: requisition(0) would fall back to 501 and add its lines.
        if (number == 0) continue;
        const Requisition& r = requisition(number);
        for (size_t n = 1; n <= r.lines.size(); ++n) lines.push_back({&r, static_cast<int>(n)});
    }
    return lines;
}

// The prefix is fixed to company 01 and warehouse 01, where the requisitions behind the demo
// quotations belong: 201 gives "010101CTZ000201". A quotation for another warehouse would need a
// prefix built as in requisitionKey.
QString quotationKey(int number) {
    return QStringLiteral("010101CTZ%1").arg(number, 6, 10, QLatin1Char('0'));
}

// For each quotation writes the CTZ head, then per line a CTZI row and an RQUZ link, and at the
// end one CTZC row per tax code. The taxes come last because their sums are known only after the
// line loop.
void loadQuotations(RowWriter& w) {
    for (const Quotation& q : kQuotations) {
        const Requisition& r = requisition(q.requisition);
        const QString key = quotationKey(q.number);
        w.insert(CTZTable::definition(),
                 {{"CNSCTZ", key},
                  {"NRO_CTZ", QStringLiteral("CT-%1").arg(q.number, 6, 10, QLatin1Char('0'))},
                  {"COMPANIA", r.company},
                  {"BODEGA", r.warehouse},
                  {"IDTERCERO", q.supplier},
                  {"F_CTZ", norva::dateToDay(q.date)},
                  {"ESTADO", q.state},
                  {"OBSERVACIONES", "Precios con IVA discriminado, validez 30 días"}});
        // A std::map is walked in key order, so IVA05 is numbered before IVA19 whatever the order
        // of the lines.
        std::map<QString, double> taxes;
        int n = 0;
        for (const QuotedLine& quoted : quotedLines(q)) {
            const Requisition& answered = *quoted.requisition;
            const Line& line = answered.lines[static_cast<size_t>(quoted.line - 1)];
            const Article& a = articleFor(line.article);
            ++n;
            // Rounded to a whole amount before the tax is taken. loadOrders repeats this formula,
            // so the priced order 1006 matches its quotation: 32500 at 0.97 is 31525 in both.
            const double price = std::round(a.price * q.priceFactor);
            // ITEM_CTZ runs through the quotation, while ITEM_RQU is the line within the
            // requisition answered. They part at a second requisition: the third line of 204 is
            // "0003" here and "0001" in 518.
            w.insert(CTZITable::definition(), {{"CNSCTZ", key},
                                               {"ITEM_CTZ", item(n)},
                                               {"Q_OFRECIDA", line.quantity},
                                               {"CNSRQU", requisitionKey(answered)},
                                               {"ITEM_RQU", item(quoted.line)},
                                               {"ARTICULO", a.code},
                                               {"PCIO_UNT", price},
                                               {"MONEDA", "COP"},
                                               {"DIAS_ENTR", 8}});
            w.insert(RQUZTable::definition(), {{"CNSCTZ", key},
                                               {"CNSRQU", requisitionKey(answered)},
                                               {"ITEM_RQU", item(quoted.line)}});
            // Adds the line's tax to its code. For quotation 202, 16830 x 100 x 19% gives 319770
            // under IVA19 and 32640 x 12 x 5% gives 19584 under IVA05, so two CTZC rows follow.
            taxes[QLatin1String(taxCode(a.group))] +=
                taxRate(a.group) / 100.0 * price * line.quantity;
        }
        int c = 0;
        for (const auto& [code, amount] : taxes)
            w.insert(CTZCTable::definition(), {{"CNSCTZ", key},
                                               {"ITEM_CTZC", QString::number(++c)},
                                               {"IMPUTACION", code},
                                               {"COSTO", amount},
                                               {"NATURALEZA", "DB"}});
    }
}

/// An order made from a requisition (direct charge) or from a quotation.
struct Order {
    int number;
    // Gives the head its company, warehouse, buyer, way of shipping and type, even when the lines
    // come from a quotation; in that case it is the quotation's first requisition.
    int requisition;
    int quotation;  // 0 when the order comes from the requisition itself
    // Empty marks an order as generated: loadOrders then writes prices of 0 and no taxes. Orders
    // 1001 and 1007 are in this state.
    const char* state;
    const char* supplier;
    const char* payment;
    QDate issued;
    // A fraction applied alike to each line: 0.5 on a line of 150 means 75 received. Above 0 the
    // order also gets a goods receipt.
    double received;  // share of each line received: 0, part or all
};

// Each entry points to a requisition of state "3", and those with a quotation to one of state "3"
// as well. Keep the three tables in step, since nothing here checks them against each other.
const Order kOrders[] = {
    // Generated, not yet complemented: no supplier, no prices.
    {1001, 506, 0, "", "", "", {2025, 3, 12}, 0},
    {1002, 507, 0, "1", "830067890", "30DIAS", {2025, 3, 1}, 0},
    {1003, 508, 0, "2", "900456789", "CONTADO", {2025, 2, 24}, 0},
    {1004, 509, 0, "3", "860002536", "30DIAS", {2025, 2, 6}, 1.0},
    {1005, 510, 0, "9", "900789012", "60DIAS", {2025, 1, 24}, 0},
    {1006, 513, 201, "2", "860002536", "ANTICIPO50", {2025, 2, 21}, 0.5},
    // From a quotation that answers two requisitions; not yet authorised, nothing received.
    {1007, 517, 204, "", "830067890", "30DIAS", {2025, 3, 18}, 0},
};

int lastOrderNumber() {
    int last = 0;
    for (const Order& o : kOrders) last = std::max(last, o.number);
    return last;
}

// Fixed prefix for company 01 and warehouse 01, then the day of issue and the number in six
// digits: 1004 of 6 February 2025 gives "01010120250206001004". Changing an issue date therefore
// changes the key.
QString orderKey(const Order& o) {
    return QStringLiteral("010101%1%2")
        .arg(o.issued.toString(QStringLiteral("yyyyMMdd")))
        .arg(o.number, 6, 10, QLatin1Char('0'));
}

// Per order: gathers the source lines, writes the OCPI lines while adding up totals and taxes,
// then writes the OCP head, the OCPC taxes and, if something arrived, the RMR receipt. The head
// follows its lines because QT_OC and QT_RECIBIDA are sums of them; a foreign key checked at each
// insert would not accept that order.
void loadOrders(RowWriter& w) {
    // Raised only when a receipt is written, so the numbers have no gaps: 1004 gets 301 and 1006
    // gets 302.
    int receipt = 300;
    for (const Order& o : kOrders) {
        const Requisition& r = requisition(o.requisition);
        const bool generated = qstrlen(o.state) == 0;
        const QString key = orderKey(o);
        const QString number = QStringLiteral("OC-%1").arg(o.number);
        const norva::Date issued = norva::dateToDay(o.issued);
        double factor = 1.0;
        // The lines: those of the requisition, or those the quotation answers.
        std::vector<QuotedLine> sourceLines;
        for (size_t n = 1; n <= r.lines.size(); ++n)
            sourceLines.push_back({&r, static_cast<int>(n)});
        for (const Quotation& q : kQuotations) {
            // An order without a quotation has 0 here, which matches no entry, so it keeps its
            // requisition's lines and a factor of 1.0. For 1007 the three lines of requisitions
            // 517 and 518 take their place.
            if (q.number != o.quotation) continue;
            factor = q.priceFactor;
            sourceLines = quotedLines(q);
        }
        // Plain sums of line quantities, units mixed: 1004 orders 120 + 40 + 6 = 166 and receives
        // 166; 1006 orders 170 and receives 85.
        double ordered = 0;
        double received = 0;
        std::map<QString, double> taxes;
        // What the receipt needs from an order line, kept until the head and the taxes have been
        // written. Its line text is the ITEM_OC of the order line.
        struct Received {
            QString line;
            const char* article;
            double quantity;
        };
        std::vector<Received> receivedLines;
        int n = 0;
        for (const QuotedLine& source : sourceLines) {
            const Line& line = source.requisition->lines[static_cast<size_t>(source.line - 1)];
            const Article& a = articleFor(line.article);
            ++n;
            const double price = generated ? 0.0 : std::round(a.price * factor);
            const double got = line.quantity * o.received;
            // CNSCTZ holds either kind of source key, told apart by the "CTZ" or "RQU" inside it.
            // For a quotation, n serves as its line number too, which holds because both loaders
            // walk quotedLines and skip nothing.
            std::vector<Field> fields = {
                {"CNSOCP", key},
                {"ITEM_OC", item(n)},
                {"ARTICULO", a.code},
                {"DESCRIPCION", a.description},
                {"Q_OC", line.quantity},
                {"Q_RECIBIDA", got},
                {"UNDCIAL", a.sale},
                {"PCIO_UNT", price},
                {"MONEDA", "COP"},
                {"DIAS_ENTR", generated ? 0 : 8},
                // The source document: the quotation, or the requisition for a direct charge.
                {"CNSCTZ", o.quotation ? quotationKey(o.quotation) : requisitionKey(r)},
                {"ITEM_CTZ", o.quotation ? item(n) : QString()}};
            // Taken from the line's own requisition and not from r: in order 1007 two lines carry
            // kPlanta and the third, from 518, kAdmin.
            addDimensions(fields, *source.requisition->dimensions);
            w.insert(OCPITable::definition(), fields);
            ordered += line.quantity;
            received += got;
            // Lines with nothing received are left out, so an order with a share of 0 ends with an
            // empty list and no receipt.
            if (got > 0) receivedLines.push_back({item(n), a.code, got});
            // The test is needed: taxes[...] creates a missing entry, so a price of 0 would still
            // leave a tax row with a cost of 0.
            if (!generated)
                taxes[QLatin1String(taxCode(a.group))] +=
                    taxRate(a.group) / 100.0 * price * line.quantity;
        }
        // The head mixes three sources: the requisition, the order entry and the two totals from
        // the line loop. CARGOD is blank for an order from a quotation. The fixed ship-to and
        // carrier ids are the last two rows of the parties list and must exist there.
        w.insert(OCPTable::definition(),
                 {{"CNSOCP", key},
                  {"COMPANIA", r.company},
                  {"BODEGA", r.warehouse},
                  {"NRO_OC", number},
                  {"IDTERCERO", o.supplier},
                  {"F_EMISION", issued},
                  {"TRAMITE", o.state},
                  {"DESPACHAR", generated ? "" : "900123456"},
                  {"TRANSPORTA", generated ? "" : "900112233"},
                  {"VIA", r.via},
                  {"COMPRADOR", r.buyer},
                  {"ANX1", generated ? "" : "01"},
                  {"ANX2", generated ? "" : "02"},
                  {"ANX3", generated ? "" : "03"},
                  {"FORMAPAGO", o.payment},
                  {"DIAS_DSCTO", generated ? 0 : 10},
                  {"PORC_DSCTO", generated ? 0.0 : 2.0},
                  {"QT_OC", ordered},
                  {"QT_RECIBIDA", received},
                  {"IND_IMP", generated ? "" : "1"},
                  {"TIPO_REQ", r.type},
                  {"CARGOD", o.quotation ? "" : r.charge},
                  {"USUARIO", "ADMIN"},
                  {"BODEGA2", r.warehouse},
                  {"OBSERVACIONES",
                   generated ? "" : "Entregar en la bodega principal de 7:00 a 15:00."}});
        int c = 0;
        // Based on the ordered quantity, not on what has arrived: 1004 has lines of 3900000,
        // 740000 and 288000, and 19% of 4928000 is 936320, in one IVA19 row. For a generated order
        // the map is empty and the loop writes nothing.
        for (const auto& [code, amount] : taxes)
            w.insert(OCPCTable::definition(), {{"CNSOCP", key},
                                               {"ITEM_OCPC", QString::number(++c)},
                                               {"IMPUTACION", code},
                                               {"COSTO", amount},
                                               {"NATURALEZA", "DB"},
                                               {"IDTERCERO", o.supplier}});
        // Skips the rest of the order before the counter is raised; a step meant for orders
        // without a receipt must go above this line.
        if (receivedLines.empty()) continue;
        ++receipt;
        const QString receiptKey =
            QStringLiteral("010101RMR%1").arg(receipt, 6, 10, QLatin1Char('0'));
        // The receipt is dated nine days after the order, 15 February for 1004. The invoice number
        // is derived from the order's, 88100 + 1004 giving "FE-89104", so it differs per order.
        w.insert(RMRTable::definition(),
                 {{"CNSRMR", receiptKey},
                  {"RMR", QStringLiteral("EA-%1").arg(receipt, 6, 10, QLatin1Char('0'))},
                  {"F_RMR", issued + 9},
                  {"NRO_OC", number},
                  {"N_FACTURA", QStringLiteral("FE-%1").arg(88100 + o.number)},
                  {"COMPANIA", r.company},
                  {"BODEGA", r.warehouse},
                  {"IDTERCERO", o.supplier}});
        int m = 0;
        for (const Received& got : receivedLines)
            w.insert(RMRITable::definition(), {{"CNSRMR", receiptKey},
                                               {"ITEM_RMR", item(++m)},
                                               {"Q_RECIBIDA", got.quantity},
                                               {"CNSOCP", key},
                                               {"ITEM_OC", got.line},
                                               {"ARTICULO", got.article}});
    }
}

}  // namespace

bool loadDemoData(QString* error) {
    QSqlDatabase& db = norva::Database::connection();
    if (!db.isOpen()) {
        if (error) *error = norva::failureText(db.lastError());
        return false;
    }
    RowWriter writer;  // outlives the transaction (see RowWriter::failed_)
    norva::Transaction transaction;
    if (!transaction.ok()) {
        if (error) *error = transaction.error();
        return false;
    }
    loadReferenceData(writer);
    loadDimensions(writer);
    loadRequisitions(writer);
    loadQuotations(writer);
    loadOrders(writer);
    loadControlRules(writer);
    if (!writer.error().isEmpty()) {
        if (error) *error = writer.error();
        return false;
    }
    if (!transaction.commit()) {
        if (error) *error = transaction.error();
        return false;
    }
    return true;
}

}  // namespace suite
