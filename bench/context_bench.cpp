// Procedure contexts: a context switch (work posted to a waiting context, which runs it and gives
// the thread back), and a record buffer's field reached by name in a context, on the thread's
// own stack, and through a reference held (the floor: what a context's accessor adds).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "platform/core/context.h"
#include "suite/tables.h"

namespace {

using norva::Context;

/// Post + resume + yield back: the waiting context runs the (empty) work and waits again.
void BM_ContextSwitch(benchmark::State& state) {
    bool stop = false;
    const Context::Id id = Context::start([&] { Context::waitUntil([&] { return stop; }); });
    for (auto _ : state) Context::post(id, [] {});
    stop = true;
    Context::post(id, [] {});
    state.counters["switches/iteration"] = 2;
}
BENCHMARK(BM_ContextSwitch);

/// One read and one write of a buffer's field by its table's name, as procedures write it.
inline void touchByName() {
    suite::OCP.QT_OC = suite::OCP.QT_OC + 1;
    benchmark::DoNotOptimize(suite::OCP.QT_OC);
}

void BM_BufferFieldInContext(benchmark::State& state) {
    Context::start([&] {
        for (auto _ : state) touchByName();
    });
}
BENCHMARK(BM_BufferFieldInContext);

void BM_BufferFieldOnThreadStack(benchmark::State& state) {
    for (auto _ : state) touchByName();
}
BENCHMARK(BM_BufferFieldOnThreadStack);

void BM_BufferFieldThroughReference(benchmark::State& state) {
    Context::start([&] {
        suite::OCPTable& ocp = suite::OCP;
        for (auto _ : state) {
            ocp.QT_OC = ocp.QT_OC + 1;
            benchmark::DoNotOptimize(ocp.QT_OC);
        }
    });
}
BENCHMARK(BM_BufferFieldThroughReference);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Context::unwindAll();
    return 0;
}
