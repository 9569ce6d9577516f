// What the order report hands its outputs besides the pages: the recipient and the subject of
// its mail, and its data for the multi-format exporter (headings, rows, parameters, file stem).
#pragma once

#include <QString>
#include <QStringList>

#include "services/pelmo/table_export.h"

namespace norva::printing {

/// The supplier's e-mail (PRO:EMAIL) when every order printed has the same supplier
/// (`suppliers` holds each order's OCP:IDTERCERO) and that supplier has one; empty otherwise.
QString commonSupplierAddress(const QStringList& suppliers);

/// "Orden de Compra " and the order numbers in printing order, each once, joined by ", ".
QString mailSubject(const QStringList& orderNumbers);

/// The export's column headings: the 39 of the export file and "MONEDA" for the fortieth
/// field, with the width and picture of each field of an item line.
pelmo::QHLQUEUE exportHeadings();

/// A data row of the export: the fields of one export line, in order.
pelmo::QdatEntry exportRow(const QStringList& fields);

/// The exporter's parameters: "", ";", "Spanish", "", "1", "", "", the five formats, "REPORT".
pelmo::QQUEUE exportParameters();

/// The export's file stem: the current folder, the platform's separator and "norva_rptOCP".
QString exportStem();

/// The exporter's title: "Report the VSV", blank-padded to 100 characters.
QString exportTitle();

}  // namespace norva::printing
