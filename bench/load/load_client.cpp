// One client of the load test: a process that loads the module by file name as the host does,
// logs in as its own user and loops over a clerk's work through the module's procedures until
// its time or its loop count runs out. Each action is one line on standard output:
//
//   KIND MILLISECONDS ok|error [detail]
//
// (milliseconds with three decimals)
//
// with KIND one of login, browse_open, browse_page, locate, consult, generate, complement,
// add_line, print. A message the
// module showed during an action counts as an error of that action.
//
//   load_client --pg CONNINFO --module PATH --user U --password-file F --out DIR
//               [--seconds 60] [--loops 1000] [--think-ms 0] [--idle-s 300] [--pages-only]
#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>

#include "platform/core/database.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "services/pelmo/pelmo.h"
#include "suite/generation_events.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"
#include "support/ui_harness.h"

namespace {

using Procedure = void (*)();
using PrintProcedure = norva::Long (*)();

struct Options {
    QString conninfo, module, user, passwordFile, out;
    int seconds = 60;
    int loops = 1000;
    int thinkMs = 0;
    double idleS = 300;
    bool pagesOnly = false;
};

int errorsSeen = 0;

/// The module loaded by file name and started as the host starts it: with the host's error
/// manager and its "Norva.INI".
class Module {
public:
    ~Module() { unload(); }
    bool load(const QString& path, QString* error) {
        errors_.init(&norva::ErrorStatus::current());
        ini_.init(QStringLiteral("Norva.INI"));
        handle_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            *error = QString::fromLocal8Bit(dlerror());
            return false;
        }
        auto init = procedure<suite::InitEntry>("NORVA:INIT");
        if (!init) {
            *error = QStringLiteral("NORVA:INIT is not exported");
            return false;
        }
        init(&errors_, &ini_);
        return true;
    }
    void unload() {
        if (!handle_) return;
        if (auto kill = procedure<suite::KillEntry>("NORVA:KILL")) kill();
        dlclose(handle_);
        handle_ = nullptr;
    }
    template <class F>
    F procedure(const char* name) const {
        return reinterpret_cast<F>(handle_ ? dlsym(handle_, name) : nullptr);
    }

private:
    norva::ErrorManager errors_;
    norva::IniManager ini_;
    void* handle_ = nullptr;
};

void report(const char* kind, double ms, bool ok, const QString& detail = {}) {
    if (!ok) ++errorsSeen;
    std::printf("%s %.3f %s %s\n", kind, ms, ok ? "ok" : "error",
                qPrintable(QString(detail).replace('\n', ' ')));
    std::fflush(stdout);
}

/// Waits `ms` with the event loop running (an idle connection is given back meanwhile).
void think(int ms) {
    if (ms <= 0) return;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

QStringList orderNumbers(norva::WindowManager& w) {
    QStringList texts;
    for (int r = 0; r < testsupport::listRowCount(w, "?Browse:1"); ++r)
        texts << testsupport::cellText(w, "?Browse:1", r, 0).trimmed();
    return texts;
}

/// Messages the module showed since the last call, as one detail.
QString newMessages(testsupport::ScriptedMessages& messages, qsizetype* seen) {
    const QStringList texts = messages.texts();
    const QString detail = texts.mid(*seen).join(" | ");
    *seen = texts.size();
    return detail;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norva"));  // the host's Norva.INI
    Options o;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString& k = args[i];
        const QString& v = args[i + 1];
        if (k == "--pg")
            o.conninfo = v;
        else if (k == "--module")
            o.module = v;
        else if (k == "--user")
            o.user = v;
        else if (k == "--password-file")
            o.passwordFile = v;
        else if (k == "--out")
            o.out = v;
        else if (k == "--seconds")
            o.seconds = v.toInt();
        else if (k == "--loops")
            o.loops = v.toInt();
        else if (k == "--think-ms")
            o.thinkMs = v.toInt();
        else if (k == "--idle-s")
            o.idleS = v.toDouble();
        else if (k == "--pages-only")
            o.pagesOnly = v == "1";
    }
    if (o.conninfo.isEmpty() || o.module.isEmpty() || o.user.isEmpty() || o.out.isEmpty()) {
        std::fprintf(stderr,
                     "usage: load_client --pg CONNINFO --module PATH --user U "
                     "--password-file F --out DIR [--seconds S] [--loops N] "
                     "[--think-ms MS] [--idle-s S] [--pages-only 1]\n");
        return 2;
    }
    QDir().mkpath(o.out);

    norva::DatabaseConfig config;
    config.engine = norva::Engine::PostgreSQL;
    config.conninfo = o.conninfo;
    config.idleReleaseMs = static_cast<int>(o.idleS * 1000);
    norva::Database::configure(config);
    QString error;
    if (!norva::Database::open(&error)) {
        report("login", 0, false, error);
        return 1;
    }
    Module module;
    if (!module.load(o.module, &error)) {
        report("login", 0, false, error);
        return 1;
    }
    // The login as the host's: the user's own password against its stored hash.
    QFile pw(o.passwordFile);
    const QString password =
        pw.open(QIODevice::ReadOnly) ? QString::fromUtf8(pw.readAll()).trimmed() : QString();
    QElapsedTimer clock;
    clock.start();
    pelmo::prepareLogin();
    if (!pelmo::checkLogin(o.user, password)) {
        report("login", clock.elapsed(), false, "login refused");
        return 1;
    }
    suite::GLO.CIAUSR = "01";
    suite::GLO.BODEGA = "01";
    suite::GLO.IDSEDE = "S1";
    suite::GLO.USUARIO = o.user;
    suite::PELMO.USUARIO = o.user;
    suite::PELMO.APLICACION = "NORVA";
    suite::PELMO.GRUPO = "ADM";
    report("login", clock.elapsed(), true);

    testsupport::ScriptedMessages messages;
    qsizetype seen = 0;
    const auto browse = module.procedure<Procedure>("NORVA:BRWOCP");
    const auto consult = module.procedure<Procedure>("NORVA:WINSLCOCP");
    const auto generate = module.procedure<Procedure>("NORVA:SRCRQU");
    const auto print = module.procedure<PrintProcedure>("NORVA:SRCOCP");
    if (!browse || !consult || !generate || !print) {
        report("login", 0, false, "a procedure is not exported");
        return 1;
    }

    QString lastMade;  // the last order this clerk generated, to complement
    QElapsedTimer run;
    run.start();
    const qint64 limitMs = qint64(o.seconds) * 1000;
    QRandomGenerator random(static_cast<quint32>(qHash(o.user)));
    for (int loop = 0; loop < o.loops && run.elapsed() < limitMs; ++loop) {
        // The order browse: open it, page down through it, locate an order by its number.
        {
            QElapsedTimer t;
            t.start();
            QStringList shown;
            bool opened = false;
            testsupport::WindowDriver driver;
            driver.then([&](norva::WindowManager& w) {
                opened = true;
                report("browse_open", t.elapsed(), testsupport::listRowCount(w, "?Browse:1") > 0,
                       newMessages(messages, &seen));
                for (int page = 0; page < 5; ++page) {
                    QElapsedTimer p;
                    p.start();
                    testsupport::pressKey(w, "?Browse:1", "PgDown");
                    QCoreApplication::processEvents();
                    report("browse_page", p.nsecsElapsed() / 1e6, true);
                }
                shown = orderNumbers(w);
                if (!o.pagesOnly && !shown.isEmpty()) {
                    const QString wanted = shown[random.bounded(int(shown.size()))];
                    QElapsedTimer l;
                    l.start();
                    testsupport::pressKey(w, "?Browse:1", "Home");
                    testsupport::typeText(w, "?OCP:NRO_OC", wanted);
                    QCoreApplication::processEvents();
                    const QStringList now = orderNumbers(w);
                    const QString detail = newMessages(messages, &seen);
                    report("locate", l.nsecsElapsed() / 1e6,
                           detail.isEmpty() && now.contains(wanted),
                           detail.isEmpty() ? wanted : detail);
                }
            });
            driver.close().run([&] { browse(); }, 60000);
            if (!opened) report("browse_open", t.elapsed(), false, newMessages(messages, &seen));
        }
        think(o.thinkMs);
        if (o.pagesOnly) continue;

        // Consultation by state: the chooser, the printed orders, then back.
        {
            QElapsedTimer t;
            t.start();
            int rows = -1;
            testsupport::WindowDriver driver;
            driver
                .then([](norva::WindowManager& w) {
                    testsupport::typeText(w, "?GLO:TRAMITEOCP", "Impresas");
                    testsupport::click(w, "?Button4");
                })
                .then([&](norva::WindowManager& w) {
                    rows = testsupport::listRowCount(w, "?BROWSE:1");
                })
                .close()
                .close();
            driver.run([&] { consult(); }, 60000);
            const QString detail = newMessages(messages, &seen);
            report("consult", t.elapsed(), rows > 0 && detail.isEmpty(),
                   detail.isEmpty() ? QStringLiteral("%1 rows").arg(rows) : detail);
        }
        think(o.thinkMs);

        // Generation from ten of this clerk's open requisitions.
        {
            int made = 0, refused = 0;
            QString reasons;
            suite::setGenerationListener([&](const suite::GenerationEvent& e) {
                if (e.generated) {
                    ++made;
                    lastMade = e.nroOc;
                } else if (!e.summary) {
                    ++refused;
                    reasons = e.reason;
                }
            });
            suite::GLO.FILTRADO = QStringLiteral(
                                      "SELECT * FROM RQU WHERE ESTADO = '1' AND SOLICITANTE = "
                                      "'%1' ORDER BY CNSRQU LIMIT 10")
                                      .arg(o.user);
            QElapsedTimer t;
            t.start();
            generate();
            suite::setGenerationListener({});
            const QString detail = newMessages(messages, &seen);
            report("generate", t.elapsed(), refused == 0 && detail.isEmpty(),
                   QStringLiteral("%1 orders %2").arg(made).arg(detail + reasons));
        }
        think(o.thinkMs);

        // The order generated last, complemented through the header form (payment terms) and
        // given a line through the item form (an article looked up, quantity, currency, cost
        // centre), from the order browse.
        if (!lastMade.isEmpty()) {
            const QString number = lastMade;
            QElapsedTimer t;
            t.start();
            qint64 headerMs = -1, lineMs = -1, lineStart = 0;
            testsupport::WindowDriver driver;
            driver
                .then([&](norva::WindowManager& w) {
                    t.restart();
                    testsupport::typeText(w, "?OCP:NRO_OC", number);
                    testsupport::click(w, "?Change:2");
                })
                .then([](norva::WindowManager& form) {
                    testsupport::typeText(form, "?OCP:FORMAPAGO", "30DIAS");
                    testsupport::click(form, "?OK");
                })
                .then([&](norva::WindowManager& w) {
                    headerMs = t.elapsed();
                    lineStart = t.elapsed();
                    testsupport::typeText(w, "?OCP:NRO_OC", number);
                    testsupport::click(w, "?Insert");
                })
                .then([](norva::WindowManager& item) { testsupport::click(item, "?Button6"); })
                .then([](norva::WindowManager& lookup) {
                    testsupport::chooseRow(lookup, "?Browse:1", 0);
                })
                .then([](norva::WindowManager& item) {
                    testsupport::typeText(item, "?OCPI:Q_OC", "5");
                    testsupport::typeText(item, "?OCPI:MONEDA", "COP");
                    testsupport::typeText(item, "?OCPI:CCOSTO", "2102");
                    testsupport::click(item, "?OK");
                })
                .then([&](norva::WindowManager&) { lineMs = t.elapsed() - lineStart; })
                .close();
            driver.run([&] { browse(); }, 60000);
            const QString detail = newMessages(messages, &seen);
            // What the forms wrote, read back.
            QSqlQuery q(norva::Database::connection());
            q.prepare(QStringLiteral(
                "SELECT OCP.FORMAPAGO, (SELECT COUNT(*) FROM OCPI WHERE OCPI.CNSOCP = OCP.CNSOCP) "
                "FROM OCP WHERE OCP.NRO_OC = ? AND OCP.COMPANIA = '01' AND OCP.BODEGA = '01'"));
            q.addBindValue(number);
            const bool read = q.exec() && q.next();
            const bool headerOk = read && q.value(0).toString().trimmed() == "30DIAS";
            const bool lineOk = read && q.value(1).toInt() == 2;
            q.finish();
            report("complement", headerMs, headerMs >= 0 && headerOk && detail.isEmpty(),
                   number + ' ' + detail);
            report("add_line", lineMs, lineMs >= 0 && lineOk && detail.isEmpty(),
                   number + ' ' + detail);
            lastMade.clear();
        }
        think(o.thinkMs);

        // Five orders to the export file.
        {
            // Timed from the first statement on, as every action is: a connection given back
            // while the clerk thought is opened again inside the action.
            QElapsedTimer t;
            t.start();
            const int first = 1010 + random.bounded(1900);
            suite::GLO.QCL.clear();
            suite::QclEntry range;
            range.CNS = 1;
            range.CLASIFICA = "NroOrdenCompra";
            // The base orders' numbers are the demo series', "OC-" and the number, compared as
            // text.
            range.DESDE = QStringLiteral("OC-%1").arg(first);
            range.HASTA = QStringLiteral("OC-%1").arg(first + 4);
            suite::GLO.QCL.push_back(range);
            suite::GLO.PRCIMP = 1;
            suite::GLO.SALTORPMTO = 0;
            const QString file = QDir(o.out).filePath(QStringLiteral("orders%1.txt").arg(loop));
            pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Archivo", file});
            const norva::Long printed = print();
            const QString detail = newMessages(messages, &seen);
            report("print", t.elapsed(), detail.isEmpty(),
                   QStringLiteral("%1 printed %2").arg(printed).arg(detail));
            QFile::remove(file);
        }
        think(o.thinkMs);
    }
    module.unload();
    norva::Database::closeThread();
    return errorsSeen == 0 ? 0 : 1;
}
