// Runs per second of a trivial script through the runner, with the variable list of a page request.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/phppack/psvPHP.h"

namespace {

// range(0): variables in the list; range(1): the script reads $_SERVER, so PHP registers them all.
void BM_TrivialScript(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "phppack-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("mkdtemp");
        return;
    }
    const std::string script = folder + "/hello.php";
    std::ofstream(script) << (state.range(1) ? "<?php echo $_SERVER['HTTP_X_1'];" : "<?php echo 'Hello, world';");
    phppack::TPHPEngine engine;
    engine.IniPath = folder;
    engine.StartUp();
    phppack::TpsvPHP php(engine);
    php.FileName = script;
    php.MaxExecutionTime = 10;
    std::vector<std::string> names;
    for (int i = 0; i < state.range(0); ++i)
        names.push_back("HTTP_X_" + std::to_string(i));
    for (auto _ : state) {
        php.Variables().Clear();
        for (const auto& name : names)
            php.Variables().Add(name, "value");
        benchmark::DoNotOptimize(php.Execute());
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TrivialScript)->Args({0, 0})->Args({120, 0})->Args({120, 1});

} // namespace

BENCHMARK_MAIN();
