// try_send_error.hpp: why a channel refused an offer that does not wait.
#pragma once

#include <string_view>

namespace tarvox::runtime {

enum class TrySendError { Full, Closed };

// "no available capacity" or "channel closed".
constexpr std::string_view try_send_error_text(TrySendError e) {
  return e == TrySendError::Full ? "no available capacity" : "channel closed";
}

}  // namespace tarvox::runtime
