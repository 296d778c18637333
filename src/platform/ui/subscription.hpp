// subscription.hpp: long-lived message sources. A recipe has an identity; the
// shell starts each identity once and stops it when it is no longer asked for.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "platform/runtime/bounded_channel.hpp"
#include "platform/ui/task.hpp"

namespace tarvox::ui {

// What the GUI window reports; `Moved` carries the new position.
namespace window {
struct Moved {
  Point position;
  bool operator==(const Moved&) const = default;
};
struct Resized {
  Size size;
  bool operator==(const Resized&) const = default;
};
struct Focused {
  bool operator==(const Focused&) const = default;
};
struct Unfocused {
  bool operator==(const Unfocused&) const = default;
};
struct CloseRequested {
  bool operator==(const CloseRequested&) const = default;
};
using Event = std::variant<Moved, Resized, Focused, Unfocused, CloseRequested>;
}  // namespace window

// The sending end of a stream channel: `co_await send(item)` waits while the
// channel is full and is false once the stream was closed; try_send offers
// without waiting.
template <class Item>
using Sender = runtime::BoundedSender<Item>;

// The receiving end, read by the shell.
template <class Item>
class Stream {
 public:
  explicit Stream(runtime::BoundedReceiver<Item> receiver)
      : receiver_(std::make_shared<runtime::BoundedReceiver<Item>>(std::move(receiver))) {}

  // The next item, or none once the stream has ended.
  asio::awaitable<std::optional<Item>> next() { return receiver_->recv(); }
  // The next item if one is waiting, without waiting.
  std::optional<Item> try_next() {
    auto item = receiver_->try_recv();
    if (!item) return std::nullopt;
    return std::optional<Item>(std::move(*item));
  }
  // Ends the stream: pending and later sends fail, a pending next() gives none.
  void close() { receiver_->close(); }

 private:
  // Shared by the pump that reads it and the shell that closes it.
  std::shared_ptr<runtime::BoundedReceiver<Item>> receiver_;
};

// A bounded channel whose buffer holds `capacity` items. The stream ends
// when it is closed, or once every sender is gone and what they sent has
// been taken.
template <class Item>
std::pair<Sender<Item>, Stream<Item>> make_channel(std::size_t capacity) {
  auto [sender, receiver] = runtime::make_bounded_channel<Item>(capacity);
  return {std::move(sender), Stream<Item>(std::move(receiver))};
}

// Who a recipe is: two recipes with equal identities are the same source.
struct Identity {
  enum class Kind : std::uint8_t { Stream, WindowEvents };
  Kind kind = Kind::Stream;
  std::uintptr_t builder = 0;
  std::uintptr_t mapper = 0;
  bool operator==(const Identity&) const = default;
};

// A running stream; stop() ends it for good.
class RunningStream {
 public:
  virtual ~RunningStream() = default;
  virtual void stop() = 0;
};

template <class Msg>
class Subscription {
 public:
  // Posts a message to the main thread; safe from any thread.
  using Emit = std::function<void(Msg)>;

  struct StreamRecipe {
    std::function<std::unique_ptr<RunningStream>(const asio::any_io_executor&, Emit)> start;
  };
  struct WindowEventsRecipe {
    Msg (*map)(WindowId, const window::Event&) = nullptr;
  };
  struct Recipe {
    Identity identity;
    std::variant<StreamRecipe, WindowEventsRecipe> kind;
  };

  Subscription() = default;

  static Subscription none() { return {}; }

  // A stream made by `builder` (called once per start, on the GUI runtime's
  // executor), each item turned into a message by `map`. The identity is the
  // pair of function addresses, so the same pair is one stream however often
  // it is returned.
  template <class Item>
  static Subscription run(Stream<Item> (*builder)(const asio::any_io_executor&), Msg (*map)(Item)) {
    Recipe recipe;
    recipe.identity = {Identity::Kind::Stream, reinterpret_cast<std::uintptr_t>(builder),
                       reinterpret_cast<std::uintptr_t>(map)};
    recipe.kind = StreamRecipe{[builder, map](const asio::any_io_executor& executor, Emit emit) {
      auto running = std::make_unique<Running<Item>>(builder(executor));
      asio::co_spawn(executor, pump<Item>(running->stream, map, std::move(emit)), asio::detached);
      return std::unique_ptr<RunningStream>(std::move(running));
    }};
    Subscription s;
    s.recipes_.push_back(std::move(recipe));
    return s;
  }

  // The GUI window's events, each turned into a message by `map`.
  static Subscription window_events(Msg (*map)(WindowId, const window::Event&)) {
    Recipe recipe;
    recipe.identity = {Identity::Kind::WindowEvents, 0, reinterpret_cast<std::uintptr_t>(map)};
    recipe.kind = WindowEventsRecipe{map};
    Subscription s;
    s.recipes_.push_back(std::move(recipe));
    return s;
  }

  static Subscription batch(std::vector<Subscription> parts) {
    Subscription s;
    for (auto& part : parts)
      for (auto& recipe : part.recipes_) s.recipes_.push_back(std::move(recipe));
    return s;
  }

  std::vector<Recipe>& recipes() { return recipes_; }
  const std::vector<Recipe>& recipes() const { return recipes_; }

 private:
  template <class Item>
  struct Running final : RunningStream {
    explicit Running(Stream<Item> s) : stream(std::move(s)) {}
    ~Running() override { stream.close(); }
    void stop() override { stream.close(); }
    Stream<Item> stream;
  };

  template <class Item>
  static asio::awaitable<void> pump(Stream<Item> stream, Msg (*map)(Item), Emit emit) {
    while (auto item = co_await stream.next()) emit(map(std::move(*item)));
  }

  std::vector<Recipe> recipes_;
};

}  // namespace tarvox::ui
