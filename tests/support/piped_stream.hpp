// piped_stream.hpp: one of this process's own descriptors (standard output,
// standard error) on a pipe for a while, put back afterwards: a stream that
// nobody reads, or one whose bytes the test reads back.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace tarvox::testing {

class PipedStream {
 public:
  explicit PipedStream(int fd) : fd_(fd), saved_(::dup(fd)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ::dup2(fds[1], fd_);
    ::close(fds[1]);
    reader_ = fds[0];
    ::fcntl(reader_, F_SETFL, O_NONBLOCK);  // the writing side keeps blocking
  }
  ~PipedStream() {
    ::dup2(saved_, fd_);
    ::close(saved_);
    if (reader_ >= 0) ::close(reader_);
  }
  PipedStream(const PipedStream&) = delete;
  PipedStream& operator=(const PipedStream&) = delete;

  // The pipe's reading end (negative when no pipe could be made).
  int reader() const { return reader_; }
  // What the pipe holds now, taken out without waiting.
  std::string take() const {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fd_;
  int saved_;
  int reader_ = -1;
};

}  // namespace tarvox::testing
