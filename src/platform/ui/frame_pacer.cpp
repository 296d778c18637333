// frame_pacer.cpp: the frame rules of the loop.
#include "platform/ui/frame_pacer.hpp"

#include <algorithm>

namespace tarvox::ui {

void FramePacer::input(int frames) { owed_ = std::max(owed_, frames); }

void FramePacer::background(Clock::time_point now) {
  if (!held_since_) held_since_ = now;  // the cap counts from the first message of the batch
}

void FramePacer::display_busy(Clock::time_point now) { last_busy_ = std::max(last_busy_, now); }

std::optional<FramePacer::Clock::time_point> FramePacer::deadline() const {
  if (!held_since_) return std::nullopt;
  return std::min(*held_since_ + timing_.cap, std::max(*held_since_, last_busy_) + timing_.quiet);
}

bool FramePacer::due(Clock::time_point now) const {
  if (owed_ > 0) return true;
  const auto at = deadline();
  return at && now >= *at;
}

void FramePacer::drawn() {
  if (owed_ > 0) --owed_;
  held_since_.reset();
}

}  // namespace tarvox::ui
