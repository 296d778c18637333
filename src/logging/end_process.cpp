// end_process.cpp: ending the process at once.
#include "logging/end_process.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "logging/log.hpp"
#include "platform/files/fd.hpp"

namespace tarvox {

void end_process(int status) {
  // The log is flushed before the stdio streams. std::_Exit then skips atexit handlers and static
  // destructors.
  logging::flush_before_exit();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

void fatal(std::string_view line) {
  std::string text(line);
  text += '\n';
  (void)files::write_all(STDERR_FILENO, text);
  TT_ERROR("tarvox_tabs", "{}", line);
  logging::flush_before_exit();
  std::abort();
}

}  // namespace tarvox
