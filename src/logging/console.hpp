// console.hpp: writes whole lines to a descriptor (standard output), one
// write per line, so lines from different threads never interleave.
#pragma once

#include <mutex>
#include <string_view>

namespace tarvox::logging {

class Console {
 public:
  explicit Console(int fd = 1) : fd_(fd) {}
  // Writes the line on the calling thread; errors (a closed pipe) lose it.
  void write_line(std::string_view line);

 private:
  int fd_;
  std::mutex mutex_;  // a long line may take several writes
};

}  // namespace tarvox::logging
