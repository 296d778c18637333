// channel_error.hpp: why a channel refused a send or had nothing to receive,
// the same for the bounded and the unbounded channel.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

namespace tarvox::runtime {

enum class SendFailure : std::uint8_t { Full, Closed };

// A refused value, handed back with the reason, and the refusing channel's
// own words for it (its callers log them).
template <class T>
struct TrySendError {
  SendFailure failure;
  T value;
  std::string_view wording;

  std::string_view text() const { return wording; }
};

// An offer to a bounded channel, refused: "no available capacity" or
// "channel closed".
template <class T>
TrySendError<T> refused_offer(SendFailure failure, T value) {
  return {failure, std::move(value), failure == SendFailure::Full ? "no available capacity" : "channel closed"};
}

// A send to an unbounded channel whose receiver is gone.
template <class T>
TrySendError<T> refused_send(T value) {
  return {SendFailure::Closed, std::move(value), "sending on a closed channel"};
}

// Empty: nothing waits now. Closed: nothing waits and no sender is left.
enum class TryRecvError : std::uint8_t { Empty, Closed };

}  // namespace tarvox::runtime
