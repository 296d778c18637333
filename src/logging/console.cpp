// console.cpp: the console writer.
#include "logging/console.hpp"

#include <span>

#include "logging/log.hpp"
#include "platform/files/fd.hpp"

namespace tarvox::logging {

// The note is a Warn-level log line. Its time comes from Clock::now() when the note is built on
// the writer thread, not from when the lines were dropped.
std::string Console::dropped_note(std::uint64_t dropped, TextStyle style) {
  const Event note{Level::Warn,
                   "tarvox_tabs::logging",
                   "",
                   0,
                   fmt::format("{} log lines were dropped: standard output did not drain", dropped),
                   {}};
  return format_text_line(note, Clock::now(), style);
}

BackgroundWriter::Options Console::console_options(int fd, TextStyle style, BackgroundWriter::Options options) {
  options.thread_name = "tt-log-console";
  // The caller's capacities are kept, but its thread name and any on_dropped are replaced. The
  // note is written straight to fd between the sink calls, so it appears where the gap was.
  options.on_dropped = [fd, style](std::uint64_t dropped) { (void)files::write_all(fd, dropped_note(dropped, style)); };
  return options;
}

Console::Console(int fd, TextStyle style, BackgroundWriter::Options options)
    : writer_(
          // A line is never split between two writers, there being only this one.
          [fd, buffer = std::string()](std::span<const std::string> lines) mutable {
            // `buffer` lives in the mutable lambda and is reused across batches; only the writer
            // thread calls it.
            files::write_lines(fd, lines, buffer);
          },
          console_options(fd, style, std::move(options))) {}

}  // namespace tarvox::logging
