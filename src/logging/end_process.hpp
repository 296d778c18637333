// end_process.hpp: the two ways the program ends at once, without running
// static destructors under threads that are still at work.
#pragma once

#include <string_view>

namespace tarvox {

// Gives standard output a moment to take the queued log lines (as
// logging::flush_before_exit), flushes the standard streams and ends the
// process with `status`.
[[noreturn]] void end_process(int status);

// For what must never happen: writes `line` to standard error, and as an
// ERROR to the log when it runs, then aborts.
[[noreturn]] void fatal(std::string_view line);

}  // namespace tarvox
