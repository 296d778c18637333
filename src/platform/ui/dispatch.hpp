// dispatch.hpp: where an immediate-mode view puts the messages its widgets
// produce during a frame; the shell hands them to `update` after the frame.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tarvox::ui {

template <class Msg>
class Dispatch {
 public:
  void operator()(Msg message) { messages_.push_back(std::move(message)); }
  void emit(Msg message) { messages_.push_back(std::move(message)); }

  // A dispatch for a child view whose messages are wrapped by `wrap`.
  template <class Child, class Wrap>
  std::function<void(Child)> mapped(Wrap wrap) {
    return [this, wrap = std::move(wrap)](Child child) { messages_.push_back(wrap(std::move(child))); };
  }

  std::vector<Msg> take() { return std::exchange(messages_, {}); }
  const std::vector<Msg>& messages() const { return messages_; }

 private:
  std::vector<Msg> messages_;
};

}  // namespace tarvox::ui
