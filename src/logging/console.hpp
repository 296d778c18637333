// console.hpp: the console copy of the log lines (standard output), written
// by a writer thread of its own: a console that stops draining (a paused
// terminal, a pipe nobody reads) never holds up a thread that logs, nor the
// daily file. Lines it cannot take are dropped, and the console is told how
// many once it drains again.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "logging/background_writer.hpp"
#include "logging/format.hpp"

namespace tarvox::logging {

class Console {
 public:
  // Starts the writer thread "tt-log-console"; throws std::system_error when
  // it cannot be started. `style` shapes the note about dropped lines.
  explicit Console(int fd = 1, TextStyle style = {}, BackgroundWriter::Options options = {});

  // Queues the line without waiting; dropped when the queue is full.
  void write_line(std::string line) { writer_.try_push(std::move(line)); }

  // Waits at most `limit` for the lines queued so far to be written.
  bool flush(std::chrono::milliseconds limit) { return writer_.flush(limit); }

  std::uint64_t dropped() const { return writer_.dropped(); }

  // The note written where lines were dropped.
  static std::string dropped_note(std::uint64_t dropped, TextStyle style);

 private:
  static BackgroundWriter::Options console_options(int fd, TextStyle style, BackgroundWriter::Options options);

  BackgroundWriter writer_;
};

}  // namespace tarvox::logging
