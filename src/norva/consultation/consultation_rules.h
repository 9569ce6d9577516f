// The rules of the order consultations, without widgets: the state names of the chooser and the
// codes they stand for, the title of the consultation by state, which orders and items each
// member of the family admits (tested on the buffer and as a server-side condition), and the
// invoice search of the received orders.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace norva::consultation {

/// The members of the consultation family, one per exported procedure.
enum class Member { SLCOCP, SLCOCPASG, SLCOCPIMPR, SLCOCPARMR, SLCOCPREIM, SLCOCPRMR };

/// One order-state name of the chooser, the OCP:TRAMITE code it stands for ("General" stands
/// for none) and the title of the consultation of that state.
struct OrderStateName {
    QString name;
    std::optional<QString> code;
    QString title;
};

/// The chooser's state names, in the order of its drop list.
const std::vector<OrderStateName>& orderStateNames();
/// The choices of the chooser's drop list: "General|Generadas|A Impresion|Impresas|Recibidas".
QStringList orderStateChoices();
/// The state a name stands for, compared ignoring case and trailing blanks; null for any other
/// text (blank included).
const OrderStateName* orderStateNamed(const QString& name);

/// The state code the chooser leaves in GLO:STATUS for the name in GLO:TRAMITEOCP: set for a
/// named state, unchanged for "General" and for a text that names none.
void deriveStatusFromStateName();

/// The window title of SLCOCP for the state name in GLO:TRAMITEOCP.
QString stateConsultationTitle();

/// Whether the member's main list admits the order in the OCP buffer, with GLO:TRAMITEOCP and
/// GLO:TIPIMPR as they stand now (SLCOCP goes by the code of the state named, never by
/// GLO:STATUS, which the print request writes too).
bool admitsOrder(Member member);
/// Whether the member's items list admits the line in the OCPI buffer.
bool admitsItem(Member member);
/// The same admissions as server-side conditions over OCP's and OCPI's columns (empty: every
/// row), texts compared without their trailing blanks, every value through FNSQLFMT.
QString orderCondition(Member member);
QString itemCondition(Member member);

/// The received orders' search: the orders of the warehouse received under an invoice whose
/// number starts with `invoice` (trailing blanks removed; "%" and "_" typed are wildcards).
QString invoiceCondition(const QString& warehouse, const QString& invoice);
/// The condition that leaves the search: the orders of the warehouse.
QString warehouseCondition(const QString& warehouse);

}  // namespace norva::consultation
