// Procedure contexts: a round trip into a waiting context and back (work queued for it from the
// thread's own stack: two switches), and opening a window of fifty controls in a new context
// against opening it on the thread's own stack (exec()), from the start of the procedure until
// the window has shown and read its opening event, then until its procedure returned once
// closed. Medians of 21 runs after a warm one; no database.
//
//   window_context_bench [round trips]   (default 200000)
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "platform/core/context.h"
#include "platform/ui/window_manager.h"

namespace {

using norva::Context;
using norva::WindowManager;

constexpr int kRuns = 21;

/// A window of 48 entries with their prompts and two buttons, closed by its second button.
class BenchWindow : public WindowManager {
public:
    BenchWindow() : WindowManager(QStringLiteral("Norva:Bench")) {
        setTitle(QStringLiteral("Ventana de medida"));
        auto* grid = new QGridLayout(dialog());
        for (int i = 0; i < 48; ++i) {
            auto* prompt = new QLabel(QStringLiteral("Campo %1 :").arg(i), dialog());
            auto* entry = new QLineEdit(dialog());
            grid->addWidget(prompt, i % 16, (i / 16) * 2);
            grid->addWidget(entry, i % 16, (i / 16) * 2 + 1);
            add(QStringLiteral("?CAMPO:%1").arg(i), entry, prompt);
        }
        auto* ok = new QPushButton(QStringLiteral("Aceptar"), dialog());
        auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog());
        grid->addWidget(ok, 16, 0);
        grid->addWidget(cancel, 16, 1);
        add(QStringLiteral("?OK"), ok);
        add(QStringLiteral("?Cancel"), cancel);
        setOkControl(QStringLiteral("?OK"));
        setCancelControl(QStringLiteral("?Cancel"));
    }
};

/// Microseconds of one round trip into a context that waits for work.
double roundTrip(int trips) {
    int done = 0;
    bool stop = false;
    const Context::Id waiter = Context::start([&] { Context::waitUntil([&] { return stop; }); });
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < trips; ++i) Context::post(waiter, [&done] { ++done; });
    const double each = timer.nsecsElapsed() / 1e3 / trips;
    Context::post(waiter, [&stop] { stop = true; });
    if (done != trips) std::fprintf(stderr, "only %d of %d round trips ran\n", done, trips);
    return each;
}

struct Opening {
    double shown = 0;     ///< from the procedure's start until the window handled its opening
    double returned = 0;  ///< from the close until the procedure returned
};

/// Opens the window on the thread's own stack (exec()) or in a new context and closes it once
/// it has opened.
Opening open(bool inContext) {
    Opening o;
    QElapsedTimer timer;
    bool returned = false;
    BenchWindow* window = nullptr;
    qint64 closedAt = 0;
    WindowManager::setOpenedHook([&](WindowManager& w) {
        o.shown = timer.nsecsElapsed() / 1e3;
        // Closed from the event loop, as the user's click would.
        QTimer::singleShot(0, [&, target = &w] {
            closedAt = timer.nsecsElapsed();
            target->post(norva::EventKind::CloseWindow);
        });
    });
    const auto procedure = [&] {
        BenchWindow w;
        window = &w;
        w.run();
        returned = true;
    };
    timer.start();
    if (inContext) {
        Context::start(procedure, QStringLiteral("bench"));
        Context::waitUntil([&] { return returned; });
    } else {
        procedure();
    }
    o.returned = (timer.nsecsElapsed() - closedAt) / 1e3;
    WindowManager::setOpenedHook(nullptr);
    (void)window;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int trips = argc > 1 ? std::atoi(argv[1]) : 200000;

    const auto trip =
        bench::warmRuns(kRuns, [&]() -> std::vector<double> { return {roundTrip(trips)}; });
    const auto opened = bench::warmRuns(kRuns, []() -> std::vector<double> {
        const Opening own = open(false);
        const Opening context = open(true);
        return {own.shown, context.shown, own.returned, context.returned};
    });
    if (trip.empty() || opened.empty()) return 1;
    const double ownShown = bench::median(opened[0]), contextShown = bench::median(opened[1]);
    const double ownBack = bench::median(opened[2]), contextBack = bench::median(opened[3]);
    std::printf(
        "context round trip (work queued from the thread's own stack, resumed, back): "
        "%.3f us (%d trips)\n"
        "a window of 50 controls, from the procedure's start until it has opened:\n"
        "  on the thread's own stack (exec) %.0f us, in a new context %.0f us, ratio %.2f\n"
        "from its close until its procedure returned:\n"
        "  on the thread's own stack %.0f us, in a new context %.0f us\n"
        "(medians of %d runs; %.0f KiB of stack per context)\n",
        bench::median(trip[0]), trips, ownShown, contextShown, contextShown / ownShown, ownBack,
        contextBack, kRuns, Context::stackSize() / 1024.0);
    return 0;
}
