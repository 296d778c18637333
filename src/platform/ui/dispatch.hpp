// dispatch.hpp: what an immediate-mode view gets besides the state: where to
// put the messages its widgets produce (handed to `update` after the frame)
// and textures for pictures.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/image.hpp"

namespace tarvox::ui {

template <class Msg>
class Dispatch {
 public:
  // Without a texture source (headless), every picture gets a stand-in id.
  explicit Dispatch(TextureSource* textures = nullptr) : textures_(textures) {}

  // Takes a message, or one of its alternatives, which is then built in place.
  template <class M>
  void operator()(M&& message) {
    emit(std::forward<M>(message));
  }
  template <class M>
  void emit(M&& message) {
    using T = std::decay_t<M>;
    if constexpr (std::is_same_v<T, Msg>)
      messages_.push_back(std::forward<M>(message));
    else
      messages_.emplace_back(std::in_place_type<T>, std::forward<M>(message));
  }

  // A sink for a child view whose messages are wrapped by `wrap`.
  template <class Child, class Wrap>
  std::function<void(Child)> mapped(Wrap wrap) {
    return [this, wrap = std::move(wrap)](Child child) { messages_.push_back(wrap(std::move(child))); };
  }

  // A texture for any picture handle with id() and bytes().
  template <class Picture>
  ImTextureID texture(const Picture& picture) {
    if (textures_) return textures_->texture(picture.id(), picture.bytes());
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(picture.id()));
  }

  std::vector<Msg> take() { return std::exchange(messages_, {}); }
  const std::vector<Msg>& messages() const { return messages_; }

 private:
  TextureSource* textures_;
  std::vector<Msg> messages_;
};

}  // namespace tarvox::ui
