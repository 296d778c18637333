// subscription.hpp: long-lived message sources. A recipe has an identity; the
// shell starts each identity once and stops it when it is no longer asked for.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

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

namespace detail {
template <class Item>
struct ChannelState {
  ChannelState(const asio::any_io_executor& executor, std::size_t capacity) : channel(executor, capacity) {}
  asio::experimental::concurrent_channel<void(asio::error_code, Item)> channel;
};
}  // namespace detail

// The sending end of a bounded stream channel.
template <class Item>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<Item>> state) : state_(std::move(state)) {}

  // Waits while the channel is full; false when the item could not be delivered.
  asio::awaitable<bool> send(Item item) {
    asio::error_code ec;
    co_await state_->channel.async_send(asio::error_code{}, std::move(item),
                                        asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }
  // Offers the item without waiting; false when full or closed.
  bool try_send(Item item) { return state_->channel.try_send(asio::error_code{}, std::move(item)); }

 private:
  std::shared_ptr<detail::ChannelState<Item>> state_;
};

// The receiving end, read by the shell.
template <class Item>
class Stream {
 public:
  explicit Stream(std::shared_ptr<detail::ChannelState<Item>> state) : state_(std::move(state)) {}

  // The next item, or none once the stream has been closed.
  asio::awaitable<std::optional<Item>> next() {
    asio::error_code ec;
    Item item = co_await state_->channel.async_receive(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::nullopt;
    co_return std::optional<Item>(std::move(item));
  }
  // The next item if one is waiting, without waiting.
  std::optional<Item> try_next() {
    std::optional<Item> out;
    state_->channel.try_receive([&](asio::error_code ec, Item item) {
      if (!ec) out.emplace(std::move(item));
    });
    return out;
  }
  // Ends the stream: pending and later sends fail, a pending next() gives none.
  void close() { state_->channel.close(); }

 private:
  std::shared_ptr<detail::ChannelState<Item>> state_;
};

// A bounded channel whose buffer holds `capacity` items. The stream stays open
// after the sender is gone; only close() ends it.
template <class Item>
std::pair<Sender<Item>, Stream<Item>> make_channel(const asio::any_io_executor& executor, std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<Item>>(executor, capacity);
  return {Sender<Item>(state), Stream<Item>(state)};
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
