// fd_writes.hpp: whole writes of log lines to a descriptor, shared by the
// console and the daily file.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvox::logging {

// Writes all of `data`, going on after interruptions; an error (a full disk,
// a closed pipe) loses the rest: nothing better can be done from a writer.
void write_all(int fd, std::string_view data);

// Writes the lines (each with its own line feed) joined into writes of about
// 64 KiB, using `buffer` for the joining.
void write_lines(int fd, std::span<const std::string> lines, std::string& buffer);

}  // namespace tarvox::logging
