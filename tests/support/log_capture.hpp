// log_capture.hpp: records log events in memory so tests can check what was logged.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/log.hpp"

namespace tarvox::logging {

struct CapturedEvent {
  Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;  // values as text

  std::optional<std::string> field(std::string_view name) const;
};

// While alive, every event of every level is recorded here (and still passed
// to the installed pipeline, if any). One capture at a time.
class LogCapture final : public EventTap {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedEvent> events() const;
  // Events whose message equals `message` exactly.
  std::vector<CapturedEvent> find(std::string_view message) const;
  bool contains(std::string_view message) const { return !find(message).empty(); }
  void clear();

  void record(const Event& event) override;

 private:
  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
};

}  // namespace tarvox::logging
