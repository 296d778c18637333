// shown_frame.cpp: draw data written out byte by byte and compared.
#include "platform/ui/shown_frame.hpp"

#include <cstring>
#include <type_traits>
#include <utility>

namespace tarvox::ui {
namespace {

// Appends the object's bytes as they lie in memory, so it takes only trivially copyable types, for
// which a byte copy carries the whole value.
template <class T>
void put(std::vector<std::byte>& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* bytes = reinterpret_cast<const std::byte*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

template <class T>
void put_all(std::vector<std::byte>& out, const ImVector<T>& items) {
  // The count goes before the items, so two lists whose bytes join into the same run still differ:
  // buffers of 2 and 3 vertices do not match buffers of 3 and 2.
  put(out, items.Size);
  if (items.Size == 0) return;
  const auto* bytes = reinterpret_cast<const std::byte*>(items.Data);
  out.insert(out.end(), bytes, bytes + sizeof(T) * static_cast<std::size_t>(items.Size));
}

// Everything a renderer reads, field by field: the structures have padding.
void write(std::vector<std::byte>& out, const ImDrawData& data) {
  put(out, data.DisplayPos);
  put(out, data.DisplaySize);
  put(out, data.FramebufferScale);
  put(out, data.CmdListsCount);
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    put_all(out, list.VtxBuffer);
    put_all(out, list.IdxBuffer);
    put(out, list.CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      put(out, cmd.ClipRect);
      put(out, cmd.TextureId);
      put(out, cmd.VtxOffset);
      put(out, cmd.IdxOffset);
      put(out, cmd.ElemCount);
      put(out, cmd.UserCallback);
      put(out, cmd.UserCallbackData);
    }
  }
}

}  // namespace

// Writes the frame into the scratch buffer and compares it with the kept bytes. On a difference
// the swap makes the old bytes the next scratch buffer, so both vectors keep their capacity.
bool ShownFrame::replace(const ImDrawData& data) {
  next_.clear();
  write(next_, data);
  // The sizes are compared first, so memcmp reads only as far as both buffers reach.
  if (kept_ && next_.size() == shown_.size() && std::memcmp(next_.data(), shown_.data(), next_.size()) == 0)
    return false;
  std::swap(shown_, next_);
  kept_ = true;
  return true;
}

}  // namespace tarvox::ui
