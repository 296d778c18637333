/*
 * Tests a logging pipeline that is installed once per process, with a console text layer and a
 * file JSON layer that each collect their lines into a shared buffer, under a filter with levels
 * per target. One test runs every case that needs the installed pipeline, in order: formatting per
 * layer, filtered events skipped before formatting, a capture that sees every level while the
 * outputs still filter, SDL messages arriving under the target "sdl", and init_logging reporting
 * that a pipeline is already installed. Each section drains both buffers with take(), so the next
 * one starts empty. A second test checks that a capture records a trace event with its fields.
 */
#include "logging/pipeline.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "log_test_support.hpp"
#include "logging/logging.hpp"
#include "platform/ui/sdl_log.hpp"
#include "support/log_capture.hpp"

namespace tarvox::logging {
namespace {

// Lines of one layer; shared, since the installed pipeline outlives the test.
struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
  // Swapping out the whole vector under the lock hands the caller every line written so far and
  // leaves the buffer empty for the next section.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
};

// The lambda holds its own copy of the shared_ptr, so the buffer lives as long as the layer does,
// even after the test returns.
Layer layer_into(std::shared_ptr<Lines> out, Layer::Form form, TextStyle style) {
  return Layer{form, style, [out](std::string&& line) {
                 std::lock_guard lock(out->mutex);
                 out->lines.push_back(std::move(line));
               }};
}

int formatted = 0;
// Each call raises the counter, so a filtered event that still formatted its arguments would leave
// formatted above zero.
int count_formatting() { return ++formatted; }

bool has(const std::string& line, std::string_view part) { return line.find(part) != std::string::npos; }

struct InstalledSinks {
  std::shared_ptr<Lines> console = std::make_shared<Lines>();
  std::shared_ptr<Lines> file = std::make_shared<Lines>();
  std::expected<void, std::string> installed;
};

// The process-wide slot takes one pipeline per process: install it once,
// however often the test runs.
const InstalledSinks& installed_sinks() {
  // A function-local static runs this once per process even when the test repeats; the install
  // result is kept so a failure can be reported with its error text.
  static const InstalledSinks sinks = [] {
    InstalledSinks s;
    std::vector<Layer> layers;
    layers.push_back(layer_into(s.console, Layer::Form::Text, {.colour = false, .with_target = false}));
    layers.push_back(layer_into(s.file, Layer::Form::Json, {}));
    // Default level info, debug for tarvox_tabs::ui, warn for sdl, and nothing at all from
    // tarvox_tabs::quiet.
    s.installed = install_pipeline(std::make_unique<Pipeline>(
        Filter::parse("info,tarvox_tabs::ui=debug,sdl=warn,tarvox_tabs::quiet=off"), std::move(layers)));
    return s;
  }();
  return sinks;
}

// Everything that needs the installed pipeline lives in this one test.
TEST(InstalledPipeline, FiltersFormatsForwardsAndRefusesASecond) {
  const auto& sinks = installed_sinks();
  ASSERT_TRUE(sinks.installed) << sinks.installed.error();
  const auto& console = sinks.console;
  const auto& file = sinks.file;
  // Drops anything written before this run, so every count below covers only this test.
  console->take();
  file->take();
  formatted = 0;

  {
    SCOPED_TRACE("both layers get what passes, each in its form");
    TT_INFO_F("tarvox_tabs::startup", (Fields{{"version", "2.0.0"}}), "Tracing {}", "initialized");
    TT_DEBUG("tarvox_tabs::ui", "drawn");
    const auto text = console->take();
    const auto json = file->take();
    ASSERT_EQ(text.size(), 2u);
    ASSERT_EQ(json.size(), 2u);
    // The console style has with_target off, so the text line leaves out the target that the JSON
    // line carries; fields follow the message as key=value.
    EXPECT_TRUE(has(text[0], " INFO tests/unit/logging/pipeline_test.cpp:"));
    EXPECT_TRUE(has(text[0], ": Tracing initialized version=2.0.0\n"));
    EXPECT_FALSE(has(text[0], "tarvox_tabs::startup"));
    EXPECT_TRUE(has(json[0], R"("target":"tarvox_tabs::startup")"));
    EXPECT_TRUE(has(json[0], R"("fields":{"message":"Tracing initialized","version":"2.0.0"})"));
    EXPECT_TRUE(has(text[1], "DEBUG ") && has(text[1], "drawn"));
  }
  {
    SCOPED_TRACE("filtered events are neither formatted nor written");
    // Debug is below info for startup, trace is below debug for ui, and quiet is off at every
    // level, so none of the three arguments is formatted.
    TT_DEBUG("tarvox_tabs::startup", "{}", count_formatting());
    TT_TRACE("tarvox_tabs::ui", "{}", count_formatting());
    TT_ERROR("tarvox_tabs::quiet", "{}", count_formatting());
    EXPECT_EQ(formatted, 0);
    EXPECT_TRUE(console->take().empty());
    EXPECT_TRUE(file->take().empty());
    EXPECT_FALSE(enabled(Level::Debug, "sdl"));
    EXPECT_EQ(most_verbose_level("sdl"), Level::Warn);
    EXPECT_EQ(most_verbose_level("tarvox_tabs::quiet"), std::nullopt);
  }
  {
    SCOPED_TRACE("a capture sees every level; the outputs still filter");
    LogCapture capture;
    // The capture takes this trace event, but only the warn passes the info default, giving one
    // line per output.
    TT_TRACE("tarvox_tabs::startup", "fine detail");
    TT_WARN("tarvox_tabs::startup", "careful");
    EXPECT_TRUE(capture.contains("fine detail"));
    EXPECT_TRUE(capture.contains("careful"));
    const auto text = console->take();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_TRUE(has(text[0], "careful"));
    EXPECT_EQ(file->take().size(), 1u);
  }
  {
    SCOPED_TRACE("SDL's messages arrive under their own target, down to the filter's level");
    // Forwarding sets SDL's own priority from the filter's level for sdl, so SDL drops the Info
    // call itself, and the Error call arrives with its printf arguments already expanded.
    ui::forward_sdl_log();
    EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_VIDEO), SDL_LOG_PRIORITY_WARN);
    SDL_LogInfo(SDL_LOG_CATEGORY_VIDEO, "not wanted");
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "No available video device %d", 1);
    const auto json = file->take();
    ASSERT_EQ(json.size(), 1u);
    EXPECT_TRUE(has(json[0], R"("level":"ERROR","target":"sdl")")) << json[0];
    EXPECT_TRUE(has(json[0], R"("message":"No available video device 1")")) << json[0];
    EXPECT_EQ(console->take().size(), 1u);
  }
  {
    SCOPED_TRACE("set-up when a pipeline is already installed");
    testing::TempDir dir;
    // XDG_DATA_HOME is pointed at a temporary folder only for the init_logging call and restored
    // right after, whether or not it was set before.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string saved_value = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    LogCapture capture;
    // The slot is already taken, so instead of the start-up message a single error comes out,
    // which the installed console layer also writes.
    auto guard = init_logging();
    if (saved)
      ::setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");

    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, Level::Error);
    EXPECT_EQ(events[0].target, "tarvox_tabs::logging");
    EXPECT_TRUE(events[0].message.starts_with("The process-wide logging pipeline could not be installed: "))
        << events[0].message;
    EXPECT_FALSE(capture.contains("Tracing initialized"));
    // The message went out through the pipeline that stays installed.
    const auto text = console->take();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_TRUE(has(text[0], "could not be installed"));
    guard.release();
  }
}

TEST(LogCapture, RecordsEveryLevelWithoutAPipeline) {
  LogCapture capture;
  // A trace event still reaches the capture; the unsigned and bool fields read back as the texts
  // "7" and "true".
  TT_TRACE_F("tarvox_tabs::events", (Fields{{"id", 7u}, {"ok", true}}), "step {}", 1);
  const auto events = capture.find("step 1");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, Level::Trace);
  EXPECT_EQ(events[0].field("id"), "7");
  EXPECT_EQ(events[0].field("ok"), "true");
}

}  // namespace
}  // namespace tarvox::logging
