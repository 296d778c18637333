// dispatch.hpp: what an immediate-mode view gets besides the state: where to
// put the messages its widgets produce (handed to `update` after the frame)
// and textures for pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <imgui.h>

#include "platform/ui/image.hpp"

namespace tarvox::ui {

template <class Msg>
class Dispatch {
 public:
  // Without a texture source (headless), every picture gets a stand-in id.
  explicit Dispatch(TextureSource* textures = nullptr) : textures_(textures) {}

  void operator()(Msg message) { messages_.push_back(std::move(message)); }
  void emit(Msg message) { messages_.push_back(std::move(message)); }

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
