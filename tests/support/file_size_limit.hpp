// file_size_limit.hpp: a write that fails as on a full disk, for root too,
// whom permission bits do not stop: while a FileSizeLimit lives, no regular
// file of this process grows past `bytes` (a write reaching the limit is cut
// short there, the next one fails with EFBIG instead of a signal). Pipes are
// not limited. Use it only while no other thread of the test writes files.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace tarvox::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

}  // namespace tarvox::testing
