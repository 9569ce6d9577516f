// What each procedure context has of its own (record buffers, the print request's selection,
// the rights of the window being opened, the module's globals, the deletion step) and what the
// contexts share (the working session).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "norva/shell/deletion_step.h"
#include "norva/shell/module.h"
#include "platform/core/context.h"
#include "suite/globals.h"
#include "suite/registry.h"
#include "suite/tables.h"

namespace {

using norva::Context;

/// What a context saw of the globals and buffers, and where its buffers stood.
struct Seen {
    // The numbers and the flag begin at values a blank context does not give (99 entries, -1,
    // true), so the blank-start checks fail if look() did not run. The strings begin empty and
    // cannot show that.
    QString order, orden, filtrado, company, user, status, state;
    QString destination, file, unit, node, process;
    int pageBreak = -1;
    size_t qcl = 99, qtx = 99;
    int rights = -1;
    int tipimpr = -1;
    bool deletionStep = true;
    const void* ocp = nullptr;
    const void* ocpi = nullptr;
    const void* registered = nullptr;
};

// Reads the globals of whichever context calls it. Text and numbers are copied, so a snapshot
// holds still while that context goes on changing them; the three pointers serve for comparing
// addresses and are not followed.
Seen look() {
    Seen s;
    s.order = suite::OCP.CNSOCP;
    s.orden = suite::GLO.ORDEN;
    s.filtrado = suite::GLO.FILTRADO;
    s.company = suite::GLO.CIAUSR;
    s.user = suite::PELMO.USUARIO;
    s.qcl = suite::GLO.QCL.size();
    s.qtx = suite::GLO.QTX.size();
    // The four flags become one number to compare with the `rights` given to fill(). A_VERONLY is
    // added although fill() leaves it alone, so a value leaking in there shows as a sum too high.
    s.rights =
        suite::PELMO.A_ADI + suite::PELMO.A_MOD + suite::PELMO.A_BOR + suite::PELMO.A_VERONLY;
    s.tipimpr = norva::module::GLO.TIPIMPR;
    s.destination = suite::PELMO.DESTINO;
    s.process = suite::PELMO.PROCESO.str().trimmed();
    s.file = suite::PELMO.TMPFILE;
    s.unit = suite::GLO.UND;
    s.node = suite::GLO.INDICE;
    s.pageBreak = suite::GLO.SALTORPMTO;
    s.status = QString(norva::module::GLO.STATUS).trimmed();
    s.state = QString(norva::module::GLO.TRAMITEOCP).trimmed();
    s.deletionStep = static_cast<bool>(norva::shell::deletionStep());
    s.ocp = &suite::OCP;
    s.ocpi = &suite::OCPITable::thread();
    // Reaches the order buffer by table name instead of through suite::OCP; within one context
    // both ways have to end at the same address.
    s.registered = &suite::findTable(QStringLiteral("OCP"))->buffer();
    return s;
}

/// Gives the running context's globals and buffers values of its own, marked with `tag`.
void fill(const QString& tag, int rights) {
    // The lists further down are appended to, not replaced, so this is meant to run once per
    // context: a second call would leave two criteria where expectOwn() wants one.
    suite::OCP.CNSOCP = tag;
    suite::GLO.ORDEN = QStringLiteral("OCP.NRO_OC ") + tag;
    suite::GLO.FILTRADO = QStringLiteral("OCP.TRAMITE = '") + tag + "'";
    suite::QclEntry criterion;
    criterion.CNS = 1;
    criterion.CAMPO = tag;
    suite::GLO.QCL.push_back(criterion);
    for (int i = 0; i < rights; ++i) suite::GLO.QTX.push_back({});
    // `rights` has to stay between 0 and 3. The flags switch on one by one: 2 gives 1, 1, 0 and 3
    // gives 1, 1, 1, while 4 would still sum to 3 and fail expectOwn().
    suite::PELMO.A_ADI = rights > 0;
    suite::PELMO.A_MOD = rights > 1;
    suite::PELMO.A_BOR = rights > 2;
    norva::module::GLO.TIPIMPR = 1;
    // The output its print request chose, and the working values its windows set.
    suite::PELMO.DESTINO = QStringLiteral("Disco ") + tag;
    suite::PELMO.PROCESO = QStringLiteral("norva:rptOCP ") + tag;
    suite::PELMO.TMPFILE = QStringLiteral("ordenes-") + tag;
    suite::GLO.UND = tag;
    suite::GLO.INDICE = QStringLiteral("CC ") + tag;
    suite::GLO.SALTORPMTO = rights % 2;
    norva::module::GLO.STATUS = QStringLiteral("2");
    norva::module::GLO.TRAMITEOCP = QStringLiteral("Impresas ") + tag;
    norva::shell::setDeletionStep([](QString*) { return true; });
}

// Mirrors fill() and must get the same tag and rights. A global added there needs a field in Seen,
// a read in look() and a check here.
void expectOwn(const Seen& s, const QString& tag, int rights) {
    EXPECT_EQ(s.order, tag);
    EXPECT_EQ(s.orden, QStringLiteral("OCP.NRO_OC ") + tag);
    EXPECT_EQ(s.filtrado, QStringLiteral("OCP.TRAMITE = '") + tag + "'");
    EXPECT_EQ(s.qcl, 1u);
    EXPECT_EQ(s.qtx, static_cast<size_t>(rights));
    EXPECT_EQ(s.rights, rights);
    EXPECT_EQ(s.tipimpr, 1);
    EXPECT_EQ(s.destination, QStringLiteral("Disco ") + tag);
    EXPECT_EQ(s.process, QStringLiteral("norva:rptOCP ") + tag);
    EXPECT_EQ(s.file, QStringLiteral("ordenes-") + tag);
    EXPECT_EQ(s.unit, tag);
    EXPECT_EQ(s.node, QStringLiteral("CC ") + tag);
    EXPECT_EQ(s.pageBreak, rights % 2);
    EXPECT_EQ(s.status, QStringLiteral("2"));
    EXPECT_EQ(s.state, QStringLiteral("Impresas ") + tag);
    EXPECT_TRUE(s.deletionStep);
}

TEST(ContextGlobals, EachContextHasItsOwnBuffersSelectionRightsAndModuleGlobalsOverOneSession) {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static and outlast this test body.
    static int argc = 1;
    static char name[] = "context_globals_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

    suite::GLO.CIAUSR = QStringLiteral("01");
    suite::PELMO.USUARIO = QStringLiteral("ana");
    // The root is filled before the contexts start, so a context that shared its buffers would see
    // RAIZ, not blanks, in its first look().
    fill(QStringLiteral("RAIZ"), 0);

    bool go[2] = {};
    Seen atStart[2], atEnd[2], before[2];
    Context::Id ids[2];
    for (int i = 0; i < 2; ++i) {
        // `i` is copied because the body resumes after its wait, when the loop variable is gone.
        // The checks need start() to run the body up to that wait before returning: context 1
        // finds company 02 at its start because context 0 has already set it.
        ids[i] = Context::start([&, i] {
            atStart[i] = look();
            fill(i == 0 ? QStringLiteral("A") : QStringLiteral("B"), i + 2);
            // The session is one: a change of company in one window is every window's.
            if (i == 0) suite::GLO.CIAUSR = QStringLiteral("02");
            before[i] = look();
            Context::waitUntil([&] { return go[i]; });
            atEnd[i] = look();
        });
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(atStart[i].order, QString()) << "a context starts with blank buffers";
        EXPECT_EQ(atStart[i].orden, QString());
        EXPECT_EQ(atStart[i].filtrado, QString());
        EXPECT_EQ(atStart[i].qcl, 0u);
        EXPECT_EQ(atStart[i].qtx, 0u);
        EXPECT_EQ(atStart[i].rights, 0);
        EXPECT_EQ(atStart[i].tipimpr, 0);
        EXPECT_EQ(atStart[i].destination, QString()) << "a context starts with no output chosen";
        EXPECT_EQ(atStart[i].file, QString());
        EXPECT_EQ(atStart[i].unit, QString());
        EXPECT_EQ(atStart[i].pageBreak, 0);
        EXPECT_EQ(atStart[i].status, QString());
        EXPECT_EQ(atStart[i].state, QString());
        EXPECT_FALSE(atStart[i].deletionStep);
        EXPECT_EQ(atStart[i].user, QStringLiteral("ana"));
        EXPECT_EQ(atStart[i].registered, atStart[i].ocp) << "the registry reaches the same buffer";
    }
    EXPECT_EQ(atStart[0].company, QStringLiteral("01"));
    EXPECT_EQ(atStart[1].company, QStringLiteral("02")) << "the session is shared";

    // Both conditions are set before either context is posted to. The empty calls give the
    // contexts a turn to test go[i] again and take their last look(), which the loop below reads
    // at once.
    go[0] = go[1] = true;
    for (const Context::Id id : ids) Context::post(id, [] {});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        expectOwn(atEnd[i], i == 0 ? QStringLiteral("A") : QStringLiteral("B"), i + 2);
        EXPECT_EQ(atEnd[i].ocp, before[i].ocp) << "a buffer stays where its widgets found it";
        EXPECT_EQ(atEnd[i].ocpi, before[i].ocpi);
        EXPECT_EQ(atEnd[i].registered, atEnd[i].ocp);
        EXPECT_EQ(atEnd[i].company, QStringLiteral("02"));
    }
    EXPECT_NE(atEnd[0].ocp, atEnd[1].ocp);
    // Taken after both contexts have written their own values: the root still has RAIZ and rights
    // 0, yet sees the company that context 0 chose.
    const Seen root = look();
    expectOwn(root, QStringLiteral("RAIZ"), 0);
    EXPECT_NE(root.ocp, atEnd[0].ocp);
    EXPECT_EQ(root.company, QStringLiteral("02"));

    // A value of its own resets both parts when assigned.
    suite::PELMO = suite::PelmoGlobals{};
    EXPECT_EQ(QString(suite::PELMO.USUARIO), QString());
    EXPECT_EQ(suite::PELMO.NCOPIAS, 1);
    EXPECT_EQ(suite::PELMO.A_ADI, 0);
    EXPECT_EQ(QString(suite::PELMO_SESSION.USUARIO), QString());
    suite::GLO = suite::Globals{};
    EXPECT_EQ(QString(suite::GLO_SESSION.CIAUSR), QString());
    EXPECT_TRUE(suite::GLO.QCL.empty());
    // The root context's state would otherwise carry over into a later test in the same process.
    norva::module::GLO = norva::module::ModuleGlobals{};
    norva::shell::clearDeletionStep();
    suite::OCP.clear();
}

}  // namespace
