// console.cpp: the console writer.
#include "logging/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <span>

#include "logging/log.hpp"

namespace tarvox::logging {
namespace {

// Blocks on the console writer thread only; errors (a closed pipe) lose the rest.
void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string Console::dropped_note(std::uint64_t dropped, TextStyle style) {
  const Event note{Level::Warn, "tarvox_tabs::logging", "", 0,
                   fmt::format("{} log lines were dropped: standard output did not drain", dropped), {}};
  return format_text_line(note, Clock::now(), style);
}

BackgroundWriter::Options Console::with_defaults(int fd, TextStyle style, BackgroundWriter::Options options) {
  options.thread_name = "tt-log-console";
  options.on_dropped = [fd, style](std::uint64_t dropped) { write_all(fd, dropped_note(dropped, style)); };
  return options;
}

Console::Console(int fd, TextStyle style, BackgroundWriter::Options options)
    : writer_(
          [fd, buffer = std::string()](std::span<const std::string> lines) mutable {
            // Whole lines joined into few writes; a line is never split
            // between two writers, there being only this one.
            buffer.clear();
            for (const auto& line : lines) {
              buffer += line;
              if (buffer.size() >= 64 * 1024) {
                write_all(fd, buffer);
                buffer.clear();
              }
            }
            write_all(fd, buffer);
          },
          with_defaults(fd, style, std::move(options))) {}

}  // namespace tarvox::logging
