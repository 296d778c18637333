// logging_bench.cpp: what a log call costs the thread that makes it, with
// the pipeline the program installs (console to /dev/null, file layer into
// the background writer and a daily file in a temporary folder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "logging/background_writer.hpp"
#include "logging/console.hpp"
#include "logging/daily_file.hpp"
#include "logging/filter.hpp"
#include "logging/log.hpp"
#include "logging/log_env.hpp"
#include "logging/pipeline.hpp"

namespace tarvox::logging {
namespace {

// The writer is a global so that the file layer's lambda, which captures nothing, can reach it,
// and so that main can shut it down once every benchmark has run.
std::shared_ptr<BackgroundWriter> writer;
std::string folder;

// Installs the pipeline once, before any benchmark runs. A temporary folder holds the daily file,
// which the background writer fills off the calling thread, and the console layer writes to
// /dev/null so no terminal is in the timing. Any failure aborts, because every benchmark below
// relies on this pipeline being installed.
void install() {
  folder = (std::filesystem::temp_directory_path() / "tt-log-bench-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which works because std::string::data() gives
  // writable storage.
  if (::mkdtemp(folder.data()) == nullptr) std::abort();
  auto file = DailyFile::open(folder, "tarvox_tabs.log");
  if (!file) std::abort();
  // Held by shared_ptr because the lambda that captures it is copied into the writer and must keep
  // the file alive for as long as the writer lives.
  auto shared_file = std::make_shared<DailyFile>(std::move(*file));
  writer = std::make_shared<BackgroundWriter>(
      [shared_file](std::span<const std::string> lines) { shared_file->write(lines); });
  auto console = std::make_shared<Console>(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  std::vector<Layer> layers;
  layers.push_back(Layer{Layer::Form::Text, {.colour = true, .with_target = false}, [console](std::string&& line) {
                           console->write_line(line);
                         }});
  layers.push_back(Layer{Layer::Form::Text, {.colour = true, .with_target = true}, [](std::string&& line) {
                           writer->try_push(std::move(line));
                         }});
  // The filter is parsed from the program's own default directives, so the levels and targets that
  // reach the layers are the ones the program starts with.
  if (!install_pipeline(std::make_unique<Pipeline>(Filter::parse(kDefaultDirectives), std::move(layers)))) std::abort();
}

void BM_DisabledDebug(benchmark::State& state) {
  std::uint32_t id = 0;
  for (auto _ : state) {
    TT_DEBUG_F("tarvox_tabs::ui", (Fields{{"id", id}}), "Window {} changed", ++id);
    // Forces pending writes to memory after each call, so the compiler cannot drop the loop body
    // as having no effect.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisabledDebug);

void BM_EnabledInfo(benchmark::State& state) {
  std::uint32_t id = 0;
  // Taken before the loop and compared after it, so the counter reports only the lines lost during
  // this run.
  const auto dropped_before = writer->dropped();
  for (auto _ : state) {
    ++id;
    TT_INFO_F("tarvox_tabs::startup", (Fields{{"id", id}, {"error", "Application already running"}}),
              "Failed to seed window {}", id);
  }
  state.counters["dropped"] = static_cast<double>(writer->dropped() - dropped_before);
}
BENCHMARK(BM_EnabledInfo);

// A check the level fast path cannot answer: the directives are searched.
void BM_FilterLookup(benchmark::State& state) {
  // Parsed once outside the loop, so only the lookup itself is timed.
  const auto filter = Filter::parse("info,tarvox_tabs=info,tarvox_tabs::ui=debug,sdl=warn");
  for (auto _ : state) benchmark::DoNotOptimize(filter.enabled(Level::Debug, "tarvox_tabs::observer::bridge"));
}
BENCHMARK(BM_FilterLookup);

// For scale: the one system call the console layer makes per line.
void BM_RawWriteToDevNull(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const std::string line(120, 'x');
  // DoNotOptimize on the result keeps the system call from being removed; the 120-byte line stays
  // fixed across iterations.
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
  ::close(fd);
}
BENCHMARK(BM_RawWriteToDevNull);

}  // namespace
}  // namespace tarvox::logging

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tarvox::logging::install();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The writer is shut down before its folder is removed, so no write can land in a folder that is
  // gone.
  tarvox::logging::writer->shutdown();
  std::error_code ec;
  // The error_code overload reports a failed removal in ec instead of throwing at exit.
  std::filesystem::remove_all(tarvox::logging::folder, ec);
  return 0;
}
