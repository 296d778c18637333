// pipeline.hpp: the assembled log pipeline (filter and output layers) and
// its process-wide slot.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/filter.hpp"
#include "logging/format.hpp"
#include "logging/log.hpp"

namespace tarvox::logging {

// One output: how an event becomes a line, and where the line goes.
struct Layer {
  enum class Form { Text, Json };
  Form form = Form::Text;
  TextStyle style;  // text lines only
  std::function<void(std::string&& line)> sink;
  // Waits at most the given time for what the sink queued to be written out;
  // none where the process may end without it.
  std::function<bool(std::chrono::milliseconds limit)> flush_before_exit = {};
};

class Pipeline {
 public:
  Pipeline(Filter filter, std::vector<Layer> layers) : filter_(std::move(filter)), layers_(std::move(layers)) {}

  const Filter& filter() const { return filter_; }
  bool enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }
  // Formats the event once per layer, stamped with the current time.
  void dispatch(const Event& event) const;
  void flush_before_exit(std::chrono::milliseconds limit) const;

 private:
  Filter filter_;
  std::vector<Layer> layers_;
};

// Makes `pipeline` the process-wide default for the rest of the process;
// fails when one is already installed (the new one is then discarded).
std::expected<void, std::string> install_pipeline(std::unique_ptr<Pipeline> pipeline);

}  // namespace tarvox::logging
