// client_waits.hpp: how often a call stopped to wait for the X server. A
// wait is a run of blocking reads between two writes: xcb reading answers the
// server is still producing waits many times in a row, and that is one wait,
// one turn of the conversation. Counted on the calling thread only, by
// standing in for the C library's poll and writev in this program.
#pragma once

namespace tarvox::bench {

class ClientWaits {
 public:
  // Counts on this thread from now on.
  ClientWaits();
  ~ClientWaits();
  ClientWaits(const ClientWaits&) = delete;
  ClientWaits& operator=(const ClientWaits&) = delete;

  long count() const;
};

}  // namespace tarvox::bench
