// pipeline.cpp: dispatching an event to the layers.
#include "logging/pipeline.hpp"

namespace tarvox::logging {

// Sends each event to every layer in order, formatting it once per layer as JSON or text, and lets
// each layer that has a flush hook drain before exit.
void Pipeline::dispatch(const Event& event) const {
  // Taken once, so every layer's line carries the same timestamp.
  const auto now = Clock::now();
  for (const auto& layer : layers_) {
    auto line =
        layer.form == Layer::Form::Json ? format_json_line(event, now) : format_text_line(event, now, layer.style);
    layer.sink(std::move(line));
  }
}

void Pipeline::flush_before_exit(std::chrono::milliseconds limit) const {
  for (const auto& layer : layers_)
    if (layer.flush_before_exit) layer.flush_before_exit(limit);
}

}  // namespace tarvox::logging
