// Full-size walks of the configurator's data module: 20000 card cells between
// the tables and the configuration image.
#include "Dmappdata.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The module reads and writes its settings and side files: keep them in a
// throw-away folder.
struct Sandbox {
    // Dir is declared before Data, so it is built first and Data can receive its path. Members are
    // destroyed in reverse order, so Data is gone before the folder is removed.
    QTemporaryDir Dir;
    std::unique_ptr<TAppData> Data;

    Sandbox()
    {
        // Native-format user settings are redirected into the temporary folder before TAppData is
        // built, so its constructor already uses them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
        Data = std::make_unique<TAppData>(nullptr, Dir.path());
    }
};

// The image is built from the module's current tables, and then every even index is marked as
// occupied with card number 0x10000 plus the index.
std::unique_ptr<TVrkConfig> BusyImage(TAppData& data)
{
    auto c = std::make_unique<TVrkConfig>();
    data.TablesToConfig(*c);
    // Half the cells occupied, so that the calculated fields have work to do.
    for (int i = 0; i < c->CellCount; i += 2) {
        c->Cells[size_t(i)].Flags = 3;
        c->Cells[size_t(i)].CardNum = 0x10000 + i;
    }
    return c;
}

void BM_ConfigToTables20000(benchmark::State& state)
{
    Sandbox box;
    auto image = BusyImage(*box.Data);
    int progress = 0;
    // The handler counts progress calls; kAvgIterations divides the total by the number of
    // iterations, giving calls per ConfigToTables.
    box.Data->OnProgress = [&](QObject*, int, bool&, int) { ++progress; };
    for (auto _ : state)
        box.Data->ConfigToTables(*image);
    state.counters["progress_events"] = benchmark::Counter(progress, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * image->CellCount);
}
BENCHMARK(BM_ConfigToTables20000)->Unit(benchmark::kMillisecond);

void BM_TablesToConfig20000(benchmark::State& state)
{
    Sandbox box;
    auto image = BusyImage(*box.Data);
    // The tables are loaded once, so every iteration writes the same data back; DoNotOptimize on
    // the last cell keeps the write from being optimised away.
    box.Data->ConfigToTables(*image);
    for (auto _ : state) {
        box.Data->TablesToConfig(*image);
        benchmark::DoNotOptimize(image->Cells[19999]);
    }
    state.SetItemsProcessed(state.iterations() * image->CellCount);
}
BENCHMARK(BM_TablesToConfig20000)->Unit(benchmark::kMillisecond);

void BM_ClearChanges20000(benchmark::State& state)
{
    Sandbox box;
    auto image = BusyImage(*box.Data);
    TAppData::PadCells(*image);
    for (auto& cell : image->Cells)
        cell.Changed = true;
    for (auto _ : state) {
        // Reloading from the image, whose cells all have Changed set, is left out of the timing,
        // so only ClearChanges is measured.
        state.PauseTiming();
        box.Data->ConfigToTables(*image);
        state.ResumeTiming();
        box.Data->ClearChanges();
    }
}
BENCHMARK(BM_ClearChanges20000)->Unit(benchmark::kMillisecond);

void BM_SaveToFile20000(benchmark::State& state)
{
    Sandbox box;
    auto image = BusyImage(*box.Data);
    box.Data->ConfigToTables(*image);
    QString path = box.Dir.filePath("bench.vrk");
    for (auto _ : state)
        if (!box.Data->SaveToFile(path))
            state.SkipWithError("save failed");
    // The byte counter uses a fixed size per file rather than measuring the file that was written.
    state.SetBytesProcessed(state.iterations() * 485057);
}
BENCHMARK(BM_SaveToFile20000)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile20000(benchmark::State& state)
{
    Sandbox box;
    auto image = BusyImage(*box.Data);
    box.Data->ConfigToTables(*image);
    QString path = box.Dir.filePath("bench.vrk");
    // The file is written once before timing, and a failure marks the benchmark as skipped.
    if (!box.Data->SaveToFile(path))
        state.SkipWithError("save failed");
    for (auto _ : state)
        if (!box.Data->LoadFromFile(path))
            state.SkipWithError("load failed");
    state.SetBytesProcessed(state.iterations() * 485057);
}
BENCHMARK(BM_LoadFromFile20000)->Unit(benchmark::kMillisecond);

// The bulk card operations let the window breathe after every row.
void BM_ChangeSelectedCards20000(benchmark::State& state)
{
    Sandbox box;
    auto image = BusyImage(*box.Data);
    box.Data->ConfigToTables(*image);
    box.Data->CheckAllCards(true);
    TCardChangeParams params;
    params.UseLimitMode = 2;
    for (auto _ : state) {
        // UseLimit stays in 0 to 254 and changes on every iteration, so each pass writes a value
        // that differs from the one before.
        params.UseLimit = (params.UseLimit + 1) % 255;
        box.Data->ChangeSelectedCards(params);
    }
    state.SetItemsProcessed(state.iterations() * image->CellCount);
}
BENCHMARK(BM_ChangeSelectedCards20000)->Unit(benchmark::kMillisecond);

void BM_AddCards20000(benchmark::State& state)
{
    Sandbox box;
    TCardOptions options;
    options.Flags = 3;
    options.Count = VRK_MAX_CELLS;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh configuration, built outside the timing, gives AddCards VRK_MAX_CELLS free cells
        // on every iteration.
        box.Data->NewConfig(VRK_MAX_CELLS, VRK_MAX_EVENTS);
        state.ResumeTiming();
        box.Data->AddCards(options);
    }
    state.SetItemsProcessed(state.iterations() * VRK_MAX_CELLS);
}
BENCHMARK(BM_AddCards20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Test mode sends QStandardPaths to test locations, so the module does not touch the user's
    // real folders.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Google Benchmark removes its own flags first; any other argument that remains ends the run
    // with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
