// What the order report hands its outputs: the supplier's address when every order printed has
// the same supplier, the mail subject, and the exporter's headings, rows, parameters and stem.
#include "norva/printing/report_outputs.h"

#include <gtest/gtest.h>

#include <QDir>

#include "platform/core/output_file.h"
#include "support/db_fixture.h"

namespace {

// The database is needed for the supplier look-up alone; the export tests below build their values
// without it and are plain TESTs.
class ReportOutputs : public testsupport::DbTest {};

TEST_P(ReportOutputs, TheRecipientIsTheSupplierOnlyWhenEveryOrderHasTheSameOne) {
    // Three kinds of supplier: one with an address, one whose address is blank and a second with
    // an address of its own.
    exec(
        "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, EMAIL) VALUES "
        "('900123456', 'Distribuidora Andina', 'compras@distriandina.co'), "
        "('800111222', 'Sin Correo', ''), ('700333444', 'Otra', 'ventas@otra.co')");
    // The second case repeats one supplier with trailing blanks, as a fixed-length field delivers
    // it, and it must still count as the same one. No orders at all also gives no address.
    struct Case {
        QStringList suppliers;
        QString address;
    } cases[] = {
        {{"900123456"}, "compras@distriandina.co"},
        {{"900123456", "900123456   ", "900123456"}, "compras@distriandina.co"},
        {{"900123456", "700333444"}, ""},  // two suppliers: the user chooses
        {{"800111222"}, ""},               // the supplier has no address
        {{"999"}, ""},                     // nor does a supplier the table lacks
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(norva::printing::commonSupplierAddress(c.suppliers), c.address)
            << c.suppliers.join(",").toStdString();
}

NORVA_ON_ENGINES(ReportOutputs);

TEST(ReportExport, TheSubjectNamesEachOrderOnceInPrintingOrder) {
    // "OC-0001 " loses its trailing blank and the second OC-0002 is dropped, while the first keeps
    // its place ahead of the lower number: the list is not sorted.
    EXPECT_EQ(norva::printing::mailSubject({"OC-0002", "OC-0001 ", "OC-0002"}),
              "Orden de Compra OC-0002, OC-0001");
}

TEST(ReportExport, HeadingsAreTheExportFilesAndMonedaForTheFortieth) {
    const pelmo::QHLQUEUE headings = norva::printing::exportHeadings();
    // Stops the test before the loop indexes a shorter queue.
    ASSERT_EQ(headings.size(), 40u);
    // A heading is known by its position, not its text: DESCRIPCION stands twice, at 26 for the
    // warehouse and at 30 for the article, counted from 0.
    const QStringList expected = {"NIT",
                                  "DIRECCION",
                                  "TELEFONO",
                                  "MUNICIPIO",
                                  "NOMBRE",
                                  "REQUISICION NRO",
                                  "COTIZACION NRO",
                                  "ORDEN DE COMPRA NRO",
                                  "PROVEEDOR",
                                  "NIT PROVEEDOR",
                                  "CIUDAD PROVEEDOR",
                                  "COD CIUDAD",
                                  "IDTERCERO",
                                  "DIRECCION PROVEEDOR",
                                  "TELEFONO PROVEEDOR",
                                  "FAX PROVEEDOR",
                                  "FECHA PEDIDO",
                                  "DESPACHAR A",
                                  "CODIGO DESTINO",
                                  "CIUDAD DESTINO",
                                  "CODIGO CIUDAD",
                                  "FECHA DE ENTREGA",
                                  "DIRECCION DESTINO",
                                  "TELELFONO DESTINO",
                                  "FAX DESTINO",
                                  "BODEGA",
                                  "DESCRIPCION",
                                  "ITEM",
                                  "CCOSTO",
                                  "ARTICULO",
                                  "DESCRIPCION",
                                  "UNIDAD",
                                  "UNIDAD CCIAL",
                                  "CANTIDAD PEDIDA",
                                  "CANTIDAD RECIBIDA",
                                  "IVA",
                                  "PORC_DSCTO",
                                  "PRECIO UNITARIO",
                                  "PRECIO TOTAL",
                                  "MONEDA"};
    for (int i = 0; i < 40; ++i) {
        // ID counts from 1 while the queue counts from 0, so the order number at index 7 has ID 8.
        EXPECT_EQ(headings[i].ID, i + 1);
        EXPECT_EQ(headings[i].NOMBRE.clip(), expected[i]);
        EXPECT_GT(headings[i].LONGITUD, 0);
    }
    // One picture of each kind, by index: the order date at 16, the quantity ordered at 33 with
    // two decimals, the discount percentage at 36 with one, and the order number at 7 as plain
    // text.
    EXPECT_EQ(headings[16].PICT.clip(), "@D6.");
    EXPECT_EQ(headings[33].PICT.clip(), "@N12.2");
    EXPECT_EQ(headings[36].PICT.clip(), "@N5.1");
    EXPECT_EQ(headings[7].PICT.clip(), "@s16");
}

TEST(ReportExport, ARowHoldsTheFieldsOfItsLineAndTheParametersAreTheReports) {
    // Fields are placed by position, so the empty third one still holds its place and "d" lands in
    // C[3]. Columns past the last field given stay empty.
    const pelmo::QdatEntry row = norva::printing::exportRow({"a", "b", "", "d"});
    EXPECT_EQ(row.C[0], "a");
    EXPECT_EQ(row.C[3], "d");
    EXPECT_TRUE(row.C[4].str().isEmpty());

    QStringList parameters;
    // The exporter's parameters go by position as well: the blank entries are part of the list,
    // and leaving one out would shift those after it.
    for (const pelmo::QEntry& q : norva::printing::exportParameters()) parameters << q.FIELDPAR;
    EXPECT_EQ(parameters, QStringList({"", ";", "Spanish", "", "1", "", "",
                                       "HTML|EXCEL|WORD|ASCII|XML|", "REPORT"}));
    // The stem is a full path in the system's own separators and carries no extension.
    EXPECT_EQ(norva::printing::exportStem(), QDir::toNativeSeparators(norva::documentsFolder()) +
                                                 QDir::separator() + "norva_rptOCP");
    // The title is padded with blanks to 100 characters, so a comparison with the bare text would
    // fail.
    EXPECT_EQ(norva::printing::exportTitle(), QString("Report the VSV").leftJustified(100));
}

}  // namespace
