// drawn_text.cpp: the cache of prepared texts.
#include "platform/ui/drawn_text.hpp"

#include <imgui.h>

#include <utility>

#include "platform/text/text.hpp"

namespace tarvox::ui {
namespace {

// Far more than a bar and its panel show at once.
constexpr std::size_t kKeptTexts = 256;

}  // namespace

std::string_view DrawnTexts::get(std::string_view text, std::size_t max_bytes, float size) {
  // The cut reads one byte past `max_bytes` at most, so that prefix is the
  // key: a huge title is neither hashed every frame nor kept whole.
  const std::string_view key = text.size() > max_bytes ? text.substr(0, max_bytes + 1) : text;
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.max_bytes != max_bytes) {
    Entry entry{max_bytes, atlas_.with_stand_ins(text::display_form(text::shorten(key, max_bytes))), 0, 0};
    if (it == entries_.end())
      it = entries_.emplace(std::string(key), std::move(entry)).first;
    else
      it->second = std::move(entry);
  }
  Entry& entry = it->second;
  const std::size_t slot = atlas_.slot_of(size);
  const std::uint64_t bit = slot < 64 ? std::uint64_t{1} << slot : 0;
  if (!(entry.slots & bit)) {
    atlas_.need(entry.drawn, slot);
    entry.slots |= bit;
  }
  entry.frame = ImGui::GetFrameCount();
  return entry.drawn;
}

void DrawnTexts::forget_unused() {
  if (entries_.size() <= kKeptTexts) return;
  const int last = ImGui::GetFrameCount();
  std::erase_if(entries_, [last](const auto& item) { return item.second.frame < last; });
}

}  // namespace tarvox::ui
