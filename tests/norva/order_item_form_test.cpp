// The order item form on the demo database, on both engines: the number of a new line, the cost
// dimensions the purchasing transaction requires and their hierarchy, the article by order type
// with its defaults and price, the currency and unit checks, view mode and the rights-zero rule,
// the failure forms of its statements, and the deletion.
#include "norva/orders/order_item_form.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>

#include "norva/shell/access_gate.h"
#include "norva/shell/deletion_step.h"
#include "order_form_support.h"

using namespace suite;
using testsupport::WindowDriver;

namespace {

using norva::orders::OrderItemForm;

// A stock order of three lines, all of cost centre 2101 (area OPE, department MANT).
const QString kOrder = QStringLiteral("OC-1002");

// Each entry starts with the six characters "?OCPI:", and the rest is the column's name in OCPI.
// descriptionOf and the loops over this list cut that prefix by length, so a name with another
// prefix would give wrong field and column names.
const QStringList kDimensions = {
    "?OCPI:CCOSTO", "?OCPI:PRODUCTO", "?OCPI:UBICACION", "?OCPI:DPTO",     "?OCPI:SECCION",
    "?OCPI:GRUPO",  "?OCPI:AREA",     "?OCPI:SUCURSAL",  "?OCPI:SUBGRUPO", "?OCPI:PROYECTO"};

/// How the window shows one dimension.
struct Shown {
    // True only when both the entry and its prompt are enabled, so a dimension switched off by
    // half reads as disabled.
    bool enabled = false;
    bool required = false;
    // The value is the code in the entry, and the description is the text beside it, which stays
    // empty when the code was not looked up.
    QString value, description;
    // Compares all four members, so one EXPECT_EQ checks the whole state of a dimension.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this operator in the type's own namespace and prints both states with it when a
// comparison fails. The quotes make an empty or padded value visible.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << (s.enabled ? "enabled" : "disabled") << (s.required ? " required" : " optional")
              << " '" << s.value.toStdString() << "' '" << s.description.toStdString() << "'";
}

/// The description field beside a dimension entry ("?OCPI:AREA" -> "?LOC:DSCAREA").
QString descriptionOf(const QString& entry) {
    // "?OCPI:CCOSTO" leaves "CCOSTO", which gives "?LOC:DSCCCOSTO".
    QString name = entry.mid(6);
    if (name == "DPTO") name = "DPTO";
    return "?LOC:DSC" + name;
}

Shown shown(norva::WindowManager& w, const QString& entry) {
    // The look-up button's state is read through the entry's name with ":PROMPT" added. Everything
    // comes from the open window, so call this inside a driver step.
    return {w.isEnabled(entry) && w.isEnabled(entry + ":PROMPT"), w.isRequired(entry),
            w.text(entry), w.text(descriptionOf(entry))};
}

// A test first calls the inherited openOrder, which fills the global OCP record, and then openLine
// when it works on an existing line. Only then does it build the form, which takes its input from
// the global records and request.
class OrderItemFormTest : public testsupport::OrderFormTest {
protected:
    /// The line `item` of the order in OCP, loaded as the browse leaves it.
    void openLine(const QString& item, norva::Long request) {
        // Clearing first keeps values of a line read earlier out of the record. The key is the
        // order's CNSOCP with the line number, so OCP must already hold the order.
        OCPI.clear();
        OCPI.CNSOCP = OCP.CNSOCP;
        OCPI.ITEM_OC = item;
        // A failed ASSERT returns from this helper only, not from the test that called it. The
        // test is marked as failed but runs on.
        ASSERT_EQ(OCPI.fetch(OCPITable::OCPILLAVE), norva::errc::NoError);
        norva::GlobalRequest = request;
    }
    // Reads the line from the database and not from the OCPI record, so it shows what was really
    // saved. The column goes into the statement unquoted, which lets callers pass an expression
    // such as "CCOSTO || '/' || AREA".
    QString line(const QString& column, const QString& item) {
        return text(QStringLiteral("SELECT %1 FROM OCPI WHERE CNSOCP = '%2' AND ITEM_OC = '%3'")
                        .arg(column, OCP.CNSOCP.str(), item));
    }
    // The engine's name is part of the file name, so the run on one engine does not overwrite the
    // picture of the other.
    QString screenshot(const char* name) {
        return QDir::temp().filePath(
            QStringLiteral("%1_%2.png").arg(name, isPostgres() ? "PostgreSQL" : "SQLite"));
    }
    /// Types what every new line needs: an article of the warehouse, a quantity, a currency.
    void typeNeeded(norva::WindowManager& w) {
        // The first article by code is taken, which gives the same one on each run. The cost
        // centre is left out here, and the callers type it themselves.
        const QString article = text(
            "SELECT ARTICULO FROM ART WHERE COMPANIA = '01' AND BODEGA = '01' ORDER BY ARTICULO");
        ASSERT_FALSE(article.isEmpty());
        testsupport::typeText(w, "?OCPI:ARTICULO", article);
        testsupport::typeText(w, "?OCPI:Q_OC", "2");
        testsupport::typeText(w, "?OCPI:MONEDA", "COP");
    }
};

// The number is the count of lines plus one when that is free, and otherwise a later free one.
// Gaps are not filled: a deleted 0002 is not given out again while 0003 exists.
TEST_P(OrderItemFormTest, ANewLineTakesTheCountPlusOneOrTheNextFreeNumber) {
    struct Case {
        QStringList lines;
        const char* number;
    };
    // With 0001 and 0003 the count plus one is 3, which is taken, so 0004 follows. With 0001, 0002
    // and 0004 it is 4, also taken, so 0005 follows. An order without lines starts at 0001.
    const Case cases[] = {{{"0001", "0002", "0003"}, "0004"},
                          {{"0001", "0003"}, "0004"},  // the second was deleted
                          {{"0001", "0002"}, "0003"},
                          {{"0001", "0002", "0004"}, "0005"},
                          {{}, "0001"}};
    // What every line needs: an article of the warehouse, a quantity, a currency.
    const QString article =
        text("SELECT ARTICULO FROM ART WHERE COMPANIA = '01' AND BODEGA = '01' ORDER BY ARTICULO");
    ASSERT_FALSE(article.isEmpty());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(',').toStdString());
        // The counter gives each case its own order and key, such as OC-T1 with T1, so the cases
        // do not see each other's lines and need no clean-up between them.
        const QString number = QStringLiteral("OC-T%1").arg(++n);
        const QString key = QStringLiteral("T%1").arg(n);
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, TIPO_REQ) VALUES "
                            "('%1', '01', '01', '%2', 'S')")
                 .arg(key, number));
        // The rows carry only their key, since only the count and the numbers in use matter for
        // the next number.
        for (const QString& item : c.lines)
            exec(QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC) VALUES ('%1', '%2')")
                     .arg(key, item));
        // The lines must be in the table before the form opens, because the test expects the
        // number to be there in its first step.
        openOrder(number, norva::InsertRecord);
        OrderItemForm form;
        QString shown, status;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                // Read before anything is typed, so this is the number the form proposes on
                // opening and not one worked out at the save.
                shown = w.text("?OCPI:ITEM_OC");
                status = w.statusText();
                testsupport::typeText(w, "?OCPI:ARTICULO", article);
                testsupport::typeText(w, "?OCPI:Q_OC", "2");
                testsupport::typeText(w, "?OCPI:MONEDA", "COP");
                // The cost centre alone is enough here: 1101 brings its area and department with
                // it through the hierarchy, and so fills all three required dimensions.
                testsupport::typeText(w, "?OCPI:CCOSTO", "1101");
                testsupport::click(w, "?OK");
            })
            .run(form);
        EXPECT_EQ(shown, c.number);
        EXPECT_EQ(status, "Adding a OCI Record");
        EXPECT_EQ(form.response(), norva::RequestCompleted);
        // One more row than the case put in: the save added a single line and left the others in
        // place.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '%1'").arg(key)),
                  c.lines.size() + 1);
    }
}

// Each case starts from a line that could be saved and spoils one field. The save must then give
// that field's message alone, keep the window open with the typed text, and write nothing.
TEST_P(OrderItemFormTest, ALineIsSavedOnlyWithWhatItNeedsAndValuesItsFieldsCanHold) {
    const QString article =
        text("SELECT ARTICULO FROM ART WHERE COMPANIA = '01' AND BODEGA = '01' ORDER BY ARTICULO");
    ASSERT_FALSE(article.isEmpty());
    // 300 characters are 45 more than the 255 the message names as the limit.
    const QString notes(300, QLatin1Char('n'));
    // In these rows zero and a negative quantity have messages of their own, apart from the range
    // message. "1,5" is refused as not valid for the field, so the comma is not taken as a decimal
    // sign.
    const struct {
        const char* field;
        QString typed;
        bool lookup;  // an unknown code opens its look-up, which the user cancels
        QString message;
    } cases[] = {
        {"?OCPI:Q_OC", "-5", false, "El campo Cantidad no admite valores negativos"},
        {"?OCPI:Q_OC", "0", false, "El campo Cantidad debe ser mayor que 0"},
        {"?OCPI:Q_OC", "1,5", false,
         "El valor ingresado no es válido para el campo Cantidad|Cantidad admite de 0 a "
         "9,999,999.99"},
        {"?OCPI:PCIO_UNT", "-1", false, "El campo Valor Unitario no admite valores negativos"},
        {"?OCPI:MONEDA", "", false, "Debe ingresar un valor en el campo Moneda"},
        {"?OCPI:MONEDA", "XXX", true, "El código XXX del campo Moneda no existe"},
        {"?OCPI:ARTICULO", "", false, "Debe ingresar un valor en el campo Articulo"},
        {"?OCPI:ARTICULO", "NOEXISTE", true, "El código NOEXISTE del campo Articulo no existe"},
        {"?OCPI:OBSERVACIONES", notes, false,
         "El texto del campo Observaciones tiene más de 255 caracteres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        openOrder(kOrder, norva::InsertRecord);
        // Counted before the form opens and compared at the end, which shows that the refused save
        // left no row behind.
        const int lines = count(
            QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '%1'").arg(OCP.CNSOCP.str()));
        // The records of the case before must go, because the list is later compared as a whole
        // with a single message.
        messages_.service().clear();
        OrderItemForm form;
        QStringList shown;
        bool openAfterOk = false;
        QString kept;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& w) {
            // A whole line, then the case's field.
            testsupport::typeText(w, "?OCPI:ARTICULO", article);
            testsupport::typeText(w, "?OCPI:Q_OC", "2");
            testsupport::typeText(w, "?OCPI:MONEDA", "COP");
            testsupport::typeText(w, "?OCPI:CCOSTO", "1101");
            w.control(c.field)->setFocus();  // the user goes to the field, then types
            testsupport::typeText(w, c.field, c.typed);
        });
        // The driver's steps follow the windows in the order they open. The look-up step is added
        // only for the codes that open one, since a step too many would be given the wrong window.
        if (c.lookup)
            driver.then(
                [](norva::WindowManager& lookup) { lookup.post(norva::EventKind::CloseWindow); });
        driver
            .then([&](norva::WindowManager& w) {
                testsupport::click(w, "?OK");
                // Without this, a close that was only posted would still be waiting and the window
                // would look open even if OK had accepted the line.
                QCoreApplication::processEvents();  // a close the OK would post
                openAfterOk = w.dialog()->isVisible();
                // Taken before Cancel is pressed, so that a question asked on leaving does not
                // join the list that is compared.
                shown = messages_.texts();
                kept = w.text(c.field);
                // The answer must be queued before the click, because the question comes up while
                // the click is being handled.
                messages_.service().answerNext(norva::button::Yes);
                testsupport::click(w, "?Cancel");
            })
            .run(form);
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(kept, c.typed) << "the input stays for the user to mend";
        EXPECT_EQ(form.response(), norva::RequestCancelled);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '%1'")
                            .arg(OCP.CNSOCP.str())),
                  lines);
    }
}

// The line is opened for change, so the dimensions already hold values. The required ones must
// show their descriptions at once, without anything being typed.
TEST_P(OrderItemFormTest, TheTransactionsDimensionsAreRequiredAndTheOthersSwitchedOff) {
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    std::map<QString, Shown> dims;
    QString status;
    std::vector<QString> required;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            status = w.statusText();
            // The states are copied while the window is open, and the checks follow once the run
            // has ended.
            for (const QString& d : kDimensions) dims[d] = shown(w, d);
            for (const auto& r : form.dimensions().required()) required.push_back(r.INDICE.str());
        })
        .close()
        .run(form);
    EXPECT_EQ(status, "Changing a OCI Record");
    EXPECT_EQ(dims["?OCPI:AREA"], (Shown{true, true, "OPE", "Operaciones"}));
    EXPECT_EQ(dims["?OCPI:DPTO"], (Shown{true, true, "MANT", "Mantenimiento"}));
    EXPECT_EQ(dims["?OCPI:CCOSTO"], (Shown{true, true, "2101", "Planta de producción"}));
    // Switched off, their values as the row holds them.
    for (const char* off : {"?OCPI:PRODUCTO", "?OCPI:UBICACION", "?OCPI:SECCION", "?OCPI:GRUPO",
                            "?OCPI:SUCURSAL", "?OCPI:SUBGRUPO", "?OCPI:PROYECTO"})
        EXPECT_EQ(dims[off], (Shown{false, false, line(QString(off).mid(6), "0001"), ""})) << off;
    // Pins one switched-off value that is not empty. Without it the loop above could pass with
    // blanks on both sides and would not show that a disabled dimension keeps its value.
    EXPECT_EQ(dims["?OCPI:UBICACION"].value, "ANT");
    // The order in which the form lists the required dimensions is not part of the test, so they
    // are sorted to match the alphabetical list below.
    std::sort(required.begin(), required.end());
    EXPECT_EQ(required, (std::vector<QString>{"Area", "Ccosto", "Depto"}));
}

// With no row in TRR nothing is required, and the ten dimensions turn into plain text fields:
// enabled, optional, without description, look-up or hierarchy.
TEST_P(OrderItemFormTest, WithoutRequiredDimensionsAllTenTakeAnyTextUnchecked) {
    // Must run before the form opens, since the window already shows its dimensions in the first
    // step.
    exec("DELETE FROM TRR");
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    std::map<QString, Shown> dims;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            for (const QString& d : kDimensions) dims[d] = shown(w, d);
            // No look-up opens: a value no table holds is taken as typed.
            testsupport::typeText(w, "?OCPI:CCOSTO", "NO-EXISTE");
            testsupport::typeText(w, "?OCPI:GRUPO", "G-LIBRE");
            testsupport::click(w, "?Button9");  // an inactive dimension's button opens nothing
            testsupport::click(w, "?OK");
        })
        .run(form);
    // The area still holds OPE, but "Operaciones" is missing beside it: an optional dimension's
    // code is not looked up, even when the tables know it.
    EXPECT_EQ(dims["?OCPI:AREA"], (Shown{true, false, "OPE", ""}));
    EXPECT_EQ(dims["?OCPI:GRUPO"], (Shown{true, false, "", ""}));
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    EXPECT_EQ(line("CCOSTO", "0001"), "NO-EXISTE");
    EXPECT_EQ(line("GRUPO", "0001"), "G-LIBRE");
    EXPECT_EQ(line("AREA", "0001"), "OPE") << "no hierarchy fills an inactive dimension's children";
}

// Accepting a cost centre sets the area and department linked to it and stops there. The values
// filled in this way do not fill children of their own.
TEST_P(OrderItemFormTest, ACostCentreFillsItsRequiredChildrenOneLevelDown) {
    // A second level (area -> department) and a child the transaction does not require
    // (project) must not be filled.
    exec("UPDATE TRC SET JERARQUIA = '1' WHERE INDICE = 'Area'");
    // The first link would turn the department into COMP if the filled area OPE went on to fill
    // its own children. The second would put P001 into the project if children were filled without
    // asking whether they are required.
    exec(
        "INSERT INTO DTUP (COMPANIA, INDICEPAPA, CODIGOPAPA, INDICEHIJO, CODIGOHIJO) VALUES "
        "('01', 'Area', 'OPE', 'Depto', 'COMP'), ('01', 'Ccosto', '2102', 'Proyecto', 'P001')");
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    Shown area, department, project;
    QStringList shownMessages;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // COM differs from the area that belongs to 2102, so finding OPE afterwards proves
            // that the hierarchy replaces a value the user typed.
            testsupport::typeText(w, "?OCPI:AREA", "COM");  // typed, then overwritten
            testsupport::typeText(w, "?OCPI:CCOSTO", "2102");
            area = shown(w, "?OCPI:AREA");
            department = shown(w, "?OCPI:DPTO");
            project = shown(w, "?OCPI:PROYECTO");
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(area, (Shown{true, true, "OPE", "Operaciones"}));
    // LOG comes from the link of the cost centre 2102. COMP here would mean that the fill had gone
    // down a second level.
    EXPECT_EQ(department, (Shown{true, true, "LOG", "Logística"}));
    EXPECT_EQ(project, (Shown{false, false, "", ""}));
    EXPECT_EQ(line("AREA || '/' || DPTO || '/' || CCOSTO || '/' || PROYECTO", "0001"),
              "OPE/LOG/2102/");
}

// The cost centre is not typed again, so the hierarchy does not refill the department, and the
// blank read from the row reaches the check at the save.
TEST_P(OrderItemFormTest, ARequiredDimensionLeftBlankRefusesTheSave) {
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    // The update goes straight to the table, while the OCPI record still holds the department read
    // before. That is why the line is opened a second time, and the blank reaches the form only
    // through that read.
    exec(QStringLiteral("UPDATE OCPI SET DPTO = '' WHERE CNSOCP = '%1'").arg(OCP.CNSOCP.str()));
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    bool stillOpen = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::click(w, "?OK");
            stillOpen = w.isOpen();
        })
        .close()
        .run(form);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages_.texts(), QStringList{"Debe ingresar un valor en el campo Departamento"});
    EXPECT_EQ(form.response(), norva::RequestCancelled);
}

// The steps alternate between the two dimensions, so both projects are typed right after an area
// was accepted.
TEST_P(OrderItemFormTest, AnAcceptedValueIsDescribedFromItsOwnDimensionsDefinition) {
    // Area (values per company) and project (shared values) both required: accepting an area
    // leaves the area's definition read last, and the project must still be read as shared.
    exec("INSERT INTO TRR (COMPANIA, BODEGA, TRANS, INDICE) VALUES ('01', '01', 'OC', 'Proyecto')");
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    Shown project;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCPI:AREA", "ADM");
            testsupport::typeText(w, "?OCPI:PROYECTO", "P002");
            testsupport::typeText(w, "?OCPI:AREA", "COM");
            // Found among the shared values: no look-up opens (the driver would fail on one).
            testsupport::typeText(w, "?OCPI:PROYECTO", "P001");
            // The description proves that P001 was really found in its table, since a code merely
            // taken as typed would have none beside it.
            project = shown(w, "?OCPI:PROYECTO");
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(project, (Shown{true, true, "P001", "Ampliación de la bodega principal"}));
    EXPECT_EQ(line("PROYECTO", "0001"), "P001");
}

// A value picked in the look-up must act like a typed one: it fills the area and the department as
// well.
TEST_P(OrderItemFormTest, ADimensionsLookUpShowsItsValuesAndActivatesWhatWasChosen) {
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    QString process, index;
    norva::Long request = 0;
    Shown department;
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Button9"); })
        .then([&](norva::WindowManager& lookup) {
            process = lookup.procedureName();
            request = lookup.request();
            // Read while the look-up is open. GLO.INDICE is shared global state and names the
            // dimension whose button was pressed.
            index = GLO.INDICE.str();
            testsupport::chooseRow(lookup, "?Browse:1", 0);  // 1101: ADM / COMP
        })
        .then([&](norva::WindowManager& w) {
            department = shown(w, "?OCPI:DPTO");
            testsupport::saveScreenshot(w, screenshot("norva_frmocpi"));
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(process, "Jolda0:BrwDTX");
    EXPECT_EQ(request, norva::SelectRecord);
    EXPECT_EQ(index, "Ccosto");
    // The line started with department MANT, so COMP can only have come from the chosen cost
    // centre.
    EXPECT_EQ(department, (Shown{true, true, "COMP", "Compras"}));
    EXPECT_EQ(line("CCOSTO || '/' || AREA || '/' || DPTO", "0001"), "1101/ADM/COMP");
}

// ---- The article

TEST_P(OrderItemFormTest, TheArticleIsCheckedByTheOrdersType) {
    // A null unit or description means that the loop has no fixed text to compare for that case.
    struct Case {
        const char* type;
        const char* typed;
        const char* lookup;  // the look-up that opens, or null
        const char* unit;
        const char* description;
    };
    // The order's type decides where the article is searched. ACT-0002 is accepted for type A but
    // opens a look-up for type S. The lower-case "a" opens Westo5:SlcMAQ and not the look-up of
    // type S, so the case of the letter makes no difference.
    const Case cases[] = {
        {"A", "ACT-0002", nullptr, "UND", "Compresor de aire 10 HP"},
        {"a", "ACE-0001", "Westo5:SlcMAQ", nullptr, nullptr},
        {"S", "SOL-0001", nullptr, "KG", nullptr},
        {"S", "ACT-0002", "Moske1:SlcARTRLP1", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.typed);
        // The type is changed in the table before openOrder, so that the order is read with it.
        exec(QStringLiteral("UPDATE OCP SET TIPO_REQ = '%1' WHERE NRO_OC = '%2'")
                 .arg(c.type, kOrder));
        openOrder(kOrder, norva::ChangeRecord);
        openLine("0001", norva::ChangeRecord);
        const double price = OCPI.PCIO_UNT;
        // Emptied in each round, so that a unit left by an earlier case cannot pass for one set by
        // this article.
        GLO.UND = "";
        OrderItemForm form;
        QString opened, description;
        double priceAfter = 0;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& w) {
            // Typed before the article, so the test can tell the two outcomes apart: an accepted
            // article replaces this text, and a cancelled look-up leaves it.
            testsupport::typeText(w, "?OCPI:DESCRIPCION", "escrita a mano");
            testsupport::typeText(w, "?OCPI:ARTICULO", c.typed);
        });
        if (c.lookup)
            driver.then([&](norva::WindowManager& lookup) {
                opened = lookup.procedureName();
                lookup.post(norva::EventKind::CloseWindow);
            });
        driver
            .then([&](norva::WindowManager& w) {
                description = w.text("?OCPI:DESCRIPCION");
                // Taken from the OCPI record and not from the screen, so the comparison is free of
                // display formatting.
                priceAfter = OCPI.PCIO_UNT;
                w.post(norva::EventKind::CloseWindow);
            })
            .run(form);
        // When no look-up opened, the string is still null, and Qt treats a null QString as equal
        // to "".
        EXPECT_EQ(opened, c.lookup ? c.lookup : "");
        EXPECT_DOUBLE_EQ(priceAfter, price) << "typing the article never changes the price";
        if (c.lookup) {
            EXPECT_EQ(description, "escrita a mano") << "a cancelled look-up changes nothing";
            continue;
        }
        EXPECT_EQ(GLO.UND.str(), c.unit);
        // Without a fixed description, the expected text is read from the article's row in the
        // table.
        const QString expected =
            c.description ? QString(c.description)
                          : text(QStringLiteral("SELECT DESCRIPCION FROM ART WHERE COMPANIA = "
                                                "'01' AND BODEGA = '01' AND ARTICULO = '%1'")
                                     .arg(c.typed));
        EXPECT_EQ(description, expected) << "the article's description replaces the typed one";
    }
}

// The look-up is opened twice in one run, first cancelled and then used, so the same window shows
// that only a choice brings the price.
TEST_P(OrderItemFormTest, ThePriceListsPriceComesOnlyWithAnArticleChosenInTheLookUp) {
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    const double price = OCPI.PCIO_UNT;
    OrderItemForm form;
    double afterCancel = 0, afterChoice = 0;
    QString article, unit;
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Button6"); })
        .then([](norva::WindowManager& lookup) { lookup.post(norva::EventKind::CloseWindow); })
        .then([&](norva::WindowManager& w) {
            afterCancel = OCPI.PCIO_UNT;
            testsupport::click(w, "?Button6");
        })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 1); })
        .then([&](norva::WindowManager& w) {
            afterChoice = OCPI.PCIO_UNT;
            article = w.text("?OCPI:ARTICULO");
            unit = GLO.UND.str();
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_DOUBLE_EQ(afterCancel, price) << "a cancelled look-up leaves the price";
    // An article can be in several price lists. The price of the first one by LISTA is expected,
    // the same that the form must have taken.
    const QString listPrice =
        text(QStringLiteral("SELECT PRECIO FROM RLP WHERE COMPANIA = '01' AND BODEGA = '01' AND "
                            "ARTICULO = '%1' ORDER BY LISTA LIMIT 1")
                 .arg(article));
    EXPECT_FALSE(listPrice.isEmpty()) << article.toStdString();
    EXPECT_DOUBLE_EQ(afterChoice, listPrice.toDouble());
    EXPECT_EQ(unit, text(QStringLiteral("SELECT UNIDAD FROM ART WHERE COMPANIA = '01' AND BODEGA = "
                                        "'01' AND ARTICULO = '%1'")
                             .arg(article)));
    // The price is checked again in the table, which shows that the list's price was saved and not
    // only displayed.
    EXPECT_DOUBLE_EQ(line("PCIO_UNT", "0001").toDouble(), listPrice.toDouble());
    EXPECT_EQ(line("ARTICULO", "0001"), article);
}

// Codes that are found open nothing, so the steps hold one look-up for the currency XYZ and one
// for the unit KG.
TEST_P(OrderItemFormTest, CurrencyAndCommercialUnitAreCheckedTheUnitUnderTheArticlesBaseUnit) {
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    QString currencyLookup, unitLookup;
    norva::Long currencyRequest = 0;
    WindowDriver()
        .then([](norva::WindowManager& w) {
            // USD is accepted without a step for a look-up. It also differs from COP, so the final
            // value must come from the row chosen after XYZ.
            testsupport::typeText(w, "?OCPI:MONEDA", "USD");  // found
            testsupport::typeText(w, "?OCPI:MONEDA", "XYZ");
        })
        .then([&](norva::WindowManager& lookup) {
            currencyLookup = lookup.procedureName();
            currencyRequest = lookup.request();
            testsupport::chooseRow(lookup, "?Browse:1", 0);
        })
        .then([](norva::WindowManager& w) {
            // The article comes before the units, because it sets the base unit they are checked
            // under: with UND, CJ is found and KG is not.
            testsupport::typeText(w, "?OCPI:ARTICULO", "ACE-0001");  // base unit UND
            testsupport::typeText(w, "?OCPI:UNDCIAL", "CJ");         // UND in boxes: found
            testsupport::typeText(w, "?OCPI:UNDCIAL", "KG");         // not of UND
        })
        .then([&](norva::WindowManager& lookup) {
            unitLookup = lookup.procedureName();
            lookup.post(norva::EventKind::CloseWindow);
        })
        .then([](norva::WindowManager& w) {
            // The cancelled look-up did not settle the unit, so a valid one is typed again before
            // OK.
            testsupport::typeText(w, "?OCPI:UNDCIAL", "CJ");
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(currencyLookup, "Jolda1:BrwMND");
    EXPECT_EQ(currencyRequest, norva::SelectRecord);
    EXPECT_EQ(unitLookup, "Jolda1:BrwUNC");
    EXPECT_EQ(line("MONEDA", "0001"), "COP") << "the first currency of the look-up";
    EXPECT_EQ(line("UNDCIAL", "0001"), "CJ");
}

TEST_P(OrderItemFormTest, WithoutRightsTheNumberedLookUpsViewAndTheDirectOnesStillSelect) {
    // The user and the four zero rights must be in place before the form opens.
    workAs("LECTOR", "Norva:FrmOCPI", {0, 0, 0, 0});
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    norva::Long currency = 0, article = 0, dimension = 0;
    // Makes a step that notes the look-up's request and closes it. The inner function copies the
    // pointer, because the parameter is gone by the time the step runs. The variable it points to
    // lives in the test until the run is over.
    auto record = [](norva::Long* seen) {
        return [seen](norva::WindowManager& lookup) {
            *seen = lookup.request();
            lookup.post(norva::EventKind::CloseWindow);
        };
    };
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::click(w, "?CallLookup"); })
        .then(record(&currency))
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Button6"); })
        .then(record(&article))
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Button7"); })
        .then(record(&dimension))
        .close()
        .run(form);
    // ?CallLookup is one of the numbered look-ups and falls back to viewing. The look-ups behind
    // ?Button6 and ?Button7 are opened directly and keep their select request.
    EXPECT_EQ(currency, norva::ViewRecord);
    EXPECT_EQ(article, norva::SelectRecord);
    EXPECT_EQ(dimension, norva::SelectRecord);
}

// View mode shows the order's number and the third party's identification in the header, but takes
// no input.
TEST_P(OrderItemFormTest, ViewModeIsReadOnlyOpensNoLookUpAndItsOkCloses) {
    openOrder(kOrder, norva::ViewRecord);
    openLine("0002", norva::ViewRecord);
    OrderItemForm form;
    QString status, top;
    bool readOnly = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            status = w.statusText();
            top = w.text("?OCP:NRO_OC") + " " + w.text("?PRO:IDTERCERO");
            readOnly = qobject_cast<QLineEdit*>(w.control("?OCPI:ARTICULO"))->isReadOnly();
            // No step is given for a look-up, so one that opened here would upset the order of the
            // steps.
            for (const char* button : {"?Button6", "?CallLookup", "?CallLookup:2", "?Button9"})
                testsupport::click(w, button);
            // The run has no close step, so it ends only because OK closes the window.
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(status, "View Record");
    EXPECT_EQ(top, "OC-1002 830067890");
    EXPECT_TRUE(readOnly);
    // Leaving by OK still counts as cancelled, since nothing was saved.
    EXPECT_EQ(form.response(), norva::RequestCancelled);
}

// The two queues are compared by position, so adding, removing or moving a field or control at the
// window's start changes the numbers below.
TEST_P(OrderItemFormTest, TheGateGetsTheFieldsAndControlsOfTheWindowStart) {
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    OrderItemForm form;
    std::vector<QString> controls;
    std::vector<std::pair<QString, QString>> fields;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            controls = norva::shell::gateOf(w)->controlQueue();
            fields = norva::shell::gateOf(w)->fieldQueue();
        })
        .close()
        .run(form);
    // An ASSERT, because the indexes below would be out of range in a shorter list. From index 8
    // to the last, 17, there are ten places, as many as kDimensions has, with its first and last
    // entries at the two ends.
    ASSERT_EQ(fields.size(), 18u);
    EXPECT_EQ(fields[8], (std::pair<QString, QString>{"?OCPI:CCOSTO", "OCPI"}));
    EXPECT_EQ(fields.back().first, "?OCPI:PROYECTO");
    ASSERT_EQ(controls.size(), 34u);
    EXPECT_EQ(controls[2], "?Button6");
    EXPECT_EQ(controls[12], "?Button9");
    EXPECT_EQ(controls[30], "?Button10");
}

// ---- Failures

TEST_P(OrderItemFormTest, MissingPurchasingParametersAreNotedInRRU) {
    // The row and the record must both go: VCO is a global record and could still hold parameters
    // read earlier.
    exec("DELETE FROM VCO");
    VCO.clear();
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    // Two openings in one test show that the warning is written each time and not just once per
    // program run.
    for (int opening = 0; opening < 2; ++opening) {
        OrderItemForm form;
        WindowDriver().close().run(form);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM RRU WHERE TEXTO = '--REVISE PARAMETROS DE COMPRAS'"), 2)
        << "each opening adds its warning";
}

// A table is dropped before the form opens, which makes the one statement that needs it fail. Each
// such statement reports in its own way: as a stop or a message, with or without its text on the
// clipboard.
TEST_P(OrderItemFormTest, EachStatementFailsInItsOwnForm) {
    struct Case {
        const char* name;
        const char* drop;
        norva::Long request;
        bool stops;
        QString shownStart;  // the first message's or stop's start
        bool clipboard;      // the statement is on the clipboard
        int messages;
    };
    // Only the failed line count belongs to a new line, so it alone uses the insert request. The
    // failure on DTUP does not stop and gives two messages, the second one showing the statement.
    const Case cases[] = {
        {"line count", "OCPI", norva::InsertRecord, true, "", true, 1},
        {"parameters", "VCO", norva::ChangeRecord, true, "", false, 1},
        {"transaction", "TRR", norva::ChangeRecord, true, "", false, 1},
        {"hierarchy", "DTUP", norva::ChangeRecord, false, "", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order and the line are read while the tables are still whole. Dropping OCPI first
        // would make the preparation fail and not the form.
        openOrder(kOrder, c.request);
        if (c.request == norva::ChangeRecord) openLine("0001", c.request);
        exec(QStringLiteral("DROP TABLE %1").arg(c.drop));
        // Messages and clipboard are emptied after the preparation, so what is found later comes
        // from the form alone.
        messages_.service().clear();
        messages_.service().setClipboard("");
        OrderItemForm form;
        WindowDriver driver;
        // DTUP is read only when a cost centre is accepted, so this case has to type one. The
        // others fail without any input.
        if (QString(c.drop) == "DTUP")
            driver.then(
                [](norva::WindowManager& w) { testsupport::typeText(w, "?OCPI:CCOSTO", "1101"); });
        driver.close().run(form);
        const auto shown = messages_.service().records();
        // An ASSERT, since the checks below index into the list and would read past its end if a
        // message were missing.
        ASSERT_EQ(static_cast<int>(shown.size()), c.messages);
        const QString clipboard = messages_.service().clipboard();
        EXPECT_EQ(shown[0].kind == norva::ScriptedInteraction::Record::Kind::Stop, c.stops);
        EXPECT_EQ(!clipboard.isEmpty(), c.clipboard) << clipboard.toStdString();
        if (QString(c.drop) == "OCPI") {
            // The blanks are part of what is compared: two before and after WHERE, and two after
            // the equals sign.
            EXPECT_TRUE(shown[0].details.contains("SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  '"));
            EXPECT_TRUE(clipboard.startsWith("SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  '"));
        } else if (QString(c.drop) == "VCO") {
            // The code, the separator and the server's message; not the standard form.
            EXPECT_TRUE(QRegularExpression("^[0-9]+ VCO \\S").match(shown[0].text).hasMatch())
                << shown[0].text.toStdString();
        } else if (QString(c.drop) == "TRR") {
            // The server's message alone: neither the code nor the runtime's error text first.
            const QString runtime = norva::errorTextFor(norva::errc::FileSystemError);
            EXPECT_FALSE(shown[0].text.isEmpty());
            EXPECT_FALSE(shown[0].text.startsWith(runtime)) << shown[0].text.toStdString();
            EXPECT_FALSE(shown[0].text.front().isDigit()) << shown[0].text.toStdString();
            EXPECT_TRUE(shown[0].text.contains("trr", Qt::CaseInsensitive));
        } else {
            EXPECT_EQ(shown[0].icon, norva::Icon::Information);
            EXPECT_TRUE(clipboard.startsWith("SELECT * FROM DTUP WHERE DTUP.COMPANIA = '01'"));
            // The second message repeats the statement exactly as it was put on the clipboard.
            EXPECT_EQ(shown[1].text, clipboard);
        }
        // The next case gets its table back.
        TearDown();
        SetUp();
    }
}

TEST_P(OrderItemFormTest, DeletingALineRunsTheCallersStepAndAFailedStepKeepsIt) {
    for (const bool stepFails : {true, false}) {
        SCOPED_TRACE(stepFails ? "failed step" : "step done");
        openOrder(kOrder, norva::DeleteRecord);
        openLine("0003", norva::DeleteRecord);
        messages_.service().clear();
        // Queued ahead for the question that the deletion asks.
        messages_.service().answerNext(norva::button::Yes);
        // The step stays registered while this object lives, which is to the end of the round, so
        // it must exist before the form runs. It sets the error text in both rounds, but only its
        // return value decides whether the line goes.
        norva::shell::DeletionStepScope step([&](QString* error) {
            *error = "No se pudo devolver la requisición";
            return !stepFails;
        });
        OrderItemForm form;
        WindowDriver()
            .then([](norva::WindowManager& w) { testsupport::click(w, "?OK"); })
            .run(form);
        EXPECT_EQ(form.response(), stepFails ? norva::RequestCancelled : norva::RequestCompleted);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '%1' AND ITEM_OC "
                                       "= '0003'")
                            .arg(OCP.CNSOCP.str())),
                  stepFails ? 1 : 0);
        // A failed step gives the question and the error, two in all. A successful one gives the
        // question alone, though the error text was set there too.
        EXPECT_EQ(messages_.texts().size(), stepFails ? 2 : 1);
    }
}

TEST_P(OrderItemFormTest, ChangingALineWritesThatLineAloneAndItsNumberStaysAsRead) {
    openOrder(kOrder, norva::ChangeRecord);
    // Read before any change and compared after each round, since putting 0001 into the number
    // field could otherwise send the save to that line.
    const QString firstBefore = line("DESCRIPCION", "0001");
    // What the number field may come to hold all the same (a recalled history value, say):
    // another line's number, or a free one.
    for (const char* put : {"0001", "0009"}) {
        SCOPED_TRACE(put);
        openLine("0002", norva::ChangeRecord);
        OrderItemForm form;
        bool readOnly = false;
        QString afterKeys;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                readOnly = qobject_cast<QLineEdit*>(w.control("?OCPI:ITEM_OC"))->isReadOnly();
                // A key press must leave the number as it was. The typeText that follows then puts
                // another number into the field all the same.
                testsupport::typeKeys(w, "?OCPI:ITEM_OC", "1");
                afterKeys = w.text("?OCPI:ITEM_OC");
                testsupport::typeText(w, "?OCPI:ITEM_OC", put);
                testsupport::typeText(w, "?OCPI:DESCRIPCION",
                                      QStringLiteral("Cambiada %1").arg(put));
                testsupport::click(w, "?OK");
            })
            .run(form);
        EXPECT_TRUE(readOnly);
        EXPECT_EQ(afterKeys, "0002");
        EXPECT_EQ(form.response(), norva::RequestCompleted);
        EXPECT_EQ(line("DESCRIPCION", "0002"), QStringLiteral("Cambiada %1").arg(put));
        EXPECT_EQ(line("DESCRIPCION", "0001"), firstBefore);
        // One string checks the whole set of numbers: a line saved as 0009 would raise the
        // maximum, and a lost or added one would change the count.
        EXPECT_EQ(text(QStringLiteral("SELECT MIN(ITEM_OC) || ',' || MAX(ITEM_OC) || ',' || "
                                      "COUNT(*) FROM OCPI WHERE CNSOCP = '%1'")
                           .arg(OCP.CNSOCP.str())),
                  "0001,0003,3");
    }
}

// The two hosts change different columns, and the save is refused all the same: the check covers
// the line as it was read and not only the fields edited here.
TEST_P(OrderItemFormTest, ALineChangedByAnotherHostSinceItWasReadIsNotOverwritten) {
    openOrder(kOrder, norva::ChangeRecord);
    openLine("0001", norva::ChangeRecord);
    const QString key = OCP.CNSOCP.str();
    messages_.service().clear();
    OrderItemForm form;
    QString kept;
    bool open = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCPI:DIAS_ENTR", "30");
            testsupport::OtherHost other([&] {
                testsupport::OtherHost::exec(
                    QStringLiteral("UPDATE OCPI SET Q_OC = 99 WHERE CNSOCP = '%1' AND ITEM_OC = "
                                   "'0001'")
                        .arg(key));
            });
            // Waits until the other host is done, so its change is in the table before OK is
            // pressed. The case under test is a finished change, not two saves at once.
            other.join();
            testsupport::click(w, "?OK");
        })
        .then([&](norva::WindowManager& w) {
            open = w.dialog()->isVisible();
            kept = w.text("?OCPI:DIAS_ENTR");
        })
        .close()
        .run(form);
    EXPECT_TRUE(open);
    EXPECT_EQ(kept, "30");
    EXPECT_EQ(messages_.texts(),
              QStringList{"El registro fue cambiado por otro usuario: ábralo de nuevo"});
    // Compared as a number, so 99 and 99.00 count as equal whichever way an engine writes the
    // column.
    EXPECT_EQ(line("Q_OC", "0001").toDouble(), 99);
    // The other host's quantity stays, and nothing of this form's edit was written beside it.
    EXPECT_NE(line("DIAS_ENTR", "0001"), "30");
}

TEST_P(OrderItemFormTest, ALineIsSavedOnlyWhileItsOrderExists) {
    // The other host deletes the order with its lines, holding its transaction a while: the
    // save waits for it inside its own and then finds no order.
    openOrder(kOrder, norva::InsertRecord);
    // Copied here, because the other host's statements and the checks after the run both need the
    // key.
    const QString key = OCP.CNSOCP.str();
    messages_.service().clear();
    OrderItemForm form;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            typeNeeded(w);
            testsupport::typeText(w, "?OCPI:CCOSTO", "1101");
            testsupport::OtherHost other(
                [&] {
                    // The lock comes first, so the order is held before its rows are deleted. OK
                    // is pressed without a join before it, since the save has to meet the open
                    // transaction.
                    testsupport::OtherHost::lockOrder(key);
                    testsupport::OtherHost::exec(
                        QStringLiteral("DELETE FROM OCPI WHERE CNSOCP = '%1'").arg(key));
                    testsupport::OtherHost::exec(
                        QStringLiteral("DELETE FROM OCP WHERE CNSOCP = '%1'").arg(key));
                },
                300);
            testsupport::click(w, "?OK");
        })
        .close()
        .run(form);
    EXPECT_EQ(form.response(), norva::RequestCancelled);
    // None are left, neither the lines the order had nor the new one, so the save did not leave a
    // line without an order.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '%1'").arg(key)), 0);
    EXPECT_EQ(messages_.texts(), QStringList{"La orden de compra fue borrada por otro usuario"});
}

TEST_P(OrderItemFormTest, TwoHostsAddingALineAtOnceEachGetANumber) {
    // The other host adds line 0004 while this form shows it primed, holding its transaction a
    // while; this save waits for it and takes the next number.
    openOrder(kOrder, norva::InsertRecord);
    const QString key = OCP.CNSOCP.str();
    messages_.service().clear();
    OrderItemForm form;
    QString primed;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // Read before the other host starts, which shows that both were heading for the same
            // number: three lines plus one gives 0004.
            primed = w.text("?OCPI:ITEM_OC");
            typeNeeded(w);
            testsupport::typeText(w, "?OCPI:CCOSTO", "1101");
            testsupport::typeText(w, "?OCPI:DESCRIPCION", "Mía");
            testsupport::OtherHost other(
                [&] {
                    // The order's lock is what makes the two hosts take turns. When this save gets
                    // its turn, four lines exist and the next number is 0005.
                    testsupport::OtherHost::lockOrder(key);
                    testsupport::OtherHost::exec(
                        QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC, DESCRIPCION) VALUES "
                                       "('%1', '0004', 'Del otro')")
                            .arg(key));
                },
                300);
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(primed, "0004");
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    // The change of number happens without a message, and the user is not asked to save again.
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
    // The two descriptions show which host got which number, and that neither line replaced the
    // other.
    EXPECT_EQ(line("DESCRIPCION", "0004"), "Del otro");
    EXPECT_EQ(line("DESCRIPCION", "0005"), "Mía");
}

// Tests written with TEST_P run only once their fixture is instantiated with parameters. This line
// does that for the engines, so it has to name the fixture used above.
NORVA_ON_ENGINES(OrderItemFormTest);

}  // namespace
