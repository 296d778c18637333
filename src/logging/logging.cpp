// logging.cpp: the set-up of the log pipeline and the guard of its writer.
#include "logging/logging.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "logging/background_writer.hpp"
#include "logging/cleanup.hpp"
#include "logging/console.hpp"
#include "logging/daily_file.hpp"
#include "logging/end_process.hpp"
#include "logging/log.hpp"
#include "logging/log_dir.hpp"
#include "logging/log_env.hpp"
#include "logging/pipeline.hpp"
#include "platform/files/fd.hpp"

namespace tarvox::logging {
namespace {

constexpr auto kLogging = "tarvox_tabs::logging";
constexpr auto kStartup = "tarvox_tabs::startup";
constexpr auto kVersion = "2.0.0";
constexpr auto kFilePrefix = "tarvox_tabs.log";

// The result is dropped: standard error is the last place to report to.
void write_stderr(std::string_view text) { (void)files::write_all(STDERR_FILENO, text); }

}  // namespace

LogGuard::LogGuard(std::shared_ptr<BackgroundWriter> writer, std::shared_ptr<Console> console)
    : writer_(std::move(writer)), console_(std::move(console)) {}

// Self-move is guarded. release shuts this guard's writer down before it takes the other's, and
// the moved-from pointers are left null, so the other guard's destructor releases nothing.
LogGuard& LogGuard::operator=(LogGuard&& other) noexcept {
  if (this != &other) {
    release();
    writer_ = std::move(other.writer_);
    console_ = std::move(other.console_);
  }
  return *this;
}

LogGuard::~LogGuard() { release(); }

void LogGuard::release() {
  // The writer is shut down before the console is flushed, and both pointers are reset so a second
  // release does nothing.
  if (writer_) writer_->shutdown();
  writer_.reset();
  // The console writer is not stopped: threads may log until the process
  // ends. A console that does not drain is not waited for longer.
  if (console_) console_->flush(BackgroundWriter::kFlushLimit);
  console_.reset();
}

LogGuard init_logging() {
  // A reader of standard output that went away must not end the process at
  // the next console line.
  std::signal(SIGPIPE, SIG_IGN);

  const auto settings = log_settings_from_env();
  const auto folder = log_directory([](const char* name) { return std::getenv(name); });

  std::error_code ec;
  // The error_code form does not throw; the failure is reported, and DailyFile::open below decides
  // whether logging can go on.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    // No pipeline yet: this reaches no output (only a test's capture).
    TT_ERROR(kLogging, "Failed to create log directory {}: {}", folder.string(),
             fmt::format("{} (os error {})", ec.message(), ec.value()));
  }

  // Runs before DailyFile::open, with the same clock the formatters use.
  remove_old_logs(folder, Clock::now());

  auto opened = DailyFile::open(folder, kFilePrefix);
  // fatal does not return, so *opened below is reached only on success.
  if (!opened) fatal(fmt::format("initializing rolling file appender failed: {}", opened.error()));
  auto file = std::make_shared<DailyFile>(std::move(*opened));

  std::shared_ptr<BackgroundWriter> writer;
  std::shared_ptr<Console> console;
  // The lambdas capture shared_ptrs, so the file stays alive as long as the writer does. A
  // std::system_error from either constructor ends the process through fatal.
  try {
    writer = std::make_shared<BackgroundWriter>([file](std::span<const std::string> lines) { file->write(lines); });
    console = std::make_shared<Console>(STDOUT_FILENO, TextStyle{settings.colour, false});
  } catch (const std::system_error& e) {
    fatal(fmt::format("failed to start the log writer thread: {}", e.what()));
  }

  std::vector<std::string> notes;
  auto filter = Filter::parse(settings.directives, &notes);
  // The notes go straight to standard error, since no pipeline is installed yet to log them.
  for (const auto& note : notes) write_stderr(fmt::format("{}\n", note));

  std::vector<Layer> layers;
  // Console layer: text form without the target, with a flush function so flush_before_exit can
  // wait for it.
  layers.push_back(Layer{Layer::Form::Text, TextStyle{settings.colour, false},
                         [console](std::string&& line) { console->write_line(std::move(line)); },
                         [console](std::chrono::milliseconds limit) { return console->flush(limit); }});
  // File layer: JSON or text with the target. It has no flush function, so an immediate end does
  // not wait for file lines.
  layers.push_back(Layer{settings.json ? Layer::Form::Json : Layer::Form::Text,
                         TextStyle{settings.colour, true},
                         [writer](std::string&& line) { writer->try_push(std::move(line)); },
                         {}});

  // Installation succeeds once per process. A second init_logging reports the error through the
  // first pipeline, yet still returns a guard that owns this call's writer and console.
  if (auto installed = install_pipeline(std::make_unique<Pipeline>(std::move(filter), std::move(layers))); !installed) {
    TT_ERROR(kLogging, "The process-wide logging pipeline could not be installed: {}", installed.error());
  } else {
    TT_INFO_F(kStartup, (Fields{{"version", kVersion}}), "Tracing initialized");
  }
  // Dropping the guard shuts down the file writer and flushes the console, as release does.
  return LogGuard(std::move(writer), std::move(console));
}

}  // namespace tarvox::logging
