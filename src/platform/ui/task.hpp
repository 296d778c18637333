// task.hpp: effects that `boot` and `update` return as values and the shell
// runs: messages, async computations, window queries and window commands.
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tarvox::ui {

// The shell's own id of one of its windows (not the X window id).
struct WindowId {
  std::uint32_t value = 0;
  bool operator==(const WindowId&) const = default;
};

// Logical pixels.
struct Size {
  float width = 0;
  float height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

// Commands a task can give the windowing layer; they yield nothing.
namespace command {
struct Resize {
  WindowId id;
  Size size;
  bool operator==(const Resize&) const = default;
};
// Hands the window to the window manager's interactive move.
struct StartDrag {
  WindowId id;
  bool operator==(const StartDrag&) const = default;
};
// Moves the keyboard focus to the next focusable widget.
struct FocusNext {
  bool operator==(const FocusNext&) const = default;
};
}  // namespace command
using WindowCommand = std::variant<command::Resize, command::StartDrag, command::FocusNext>;

template <class T>
class Task;

template <class T>
struct is_task : std::false_type {};
template <class T>
struct is_task<Task<T>> : std::true_type {};

// A task is a flat list of actions that all start together; none is the empty
// list and a batch the concatenation. Every output T reaches the shell on the
// main thread, in the order the action yields it.
template <class T>
class Task {
 public:
  using Output = T;

  // Yields a value right away, when the shell runs the task.
  struct Emit {
    T value;
  };
  // An async computation started on the GUI runtime; what it gives back is a
  // task the shell then runs on the main thread.
  struct Future {
    std::move_only_function<asio::awaitable<Task<T>>()> start;
  };
  // The oldest-window query: answered on the main thread, then continued.
  struct Query {
    std::move_only_function<Task<T>(std::optional<WindowId>)> then;
  };
  struct Window {
    WindowCommand command;
  };
  using Action = std::variant<Emit, Future, Query, Window>;

  Task() = default;
  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  static Task none() { return Task{}; }

  static Task done(T value) {
    Task t;
    t.actions_.emplace_back(std::in_place_type<Emit>, std::move(value));
    return t;
  }

  static Task batch(std::vector<Task> tasks) {
    Task t;
    for (auto& part : tasks)
      for (auto& action : part.actions_) t.actions_.push_back(std::move(action));
    return t;
  }

  template <class... Tasks>
  requires(std::is_same_v<std::remove_cvref_t<Tasks>, Task>&&...) static Task batch_of(Tasks&&... tasks) {
    std::vector<Task> parts;
    (parts.push_back(std::move(tasks)), ...);
    return batch(std::move(parts));
  }

  // An async computation yielding one T. `make` returns an asio::awaitable<T>
  // (a coroutine lambda may capture by value); it is called on the GUI
  // runtime, never inside the callback that returned the task.
  template <class F>
  static Task perform(F make) {
    Task t;
    t.actions_.emplace_back(std::in_place_type<Future>,
                            [make = std::move(make)]() mutable { return run_owned(std::move(make)); });
    return t;
  }

  static Task window(WindowCommand command) {
    Task t;
    t.actions_.emplace_back(std::in_place_type<Window>, std::move(command));
    return t;
  }

  static Task query(std::move_only_function<Task(std::optional<WindowId>)> then) {
    Task t;
    t.actions_.emplace_back(std::in_place_type<Query>, std::move(then));
    return t;
  }

  bool is_none() const { return actions_.empty(); }
  std::vector<Action>& actions() { return actions_; }
  const std::vector<Action>& actions() const { return actions_; }

  // Turns every output into f(output).
  template <class F>
  auto map(F f) && -> Task<std::invoke_result_t<F&, T>> {
    using U = std::invoke_result_t<F&, T>;
    auto shared = std::make_shared<F>(std::move(f));
    return std::move(*this).then([shared](T value) { return Task<U>::done((*shared)(std::move(value))); });
  }

  // Starts the task f(output) for every output.
  template <class F>
  auto then(F f) && -> std::invoke_result_t<F&, T> {
    using Next = std::invoke_result_t<F&, T>;
    static_assert(is_task<Next>::value, "then() needs a function returning a Task");
    auto shared = std::make_shared<F>(std::move(f));
    return std::move(*this).chain(shared);
  }

  // For optional outputs: starts f(value) when a value comes back, nothing otherwise.
  template <class F>
  auto and_then(F f) && {
    using Inner = typename T::value_type;
    using Next = std::invoke_result_t<F&, Inner>;
    static_assert(is_task<Next>::value, "and_then() needs a function returning a Task");
    return std::move(*this).then([f = std::move(f)](T value) mutable -> Next {
      if (!value) return Next{};
      return f(std::move(*value));
    });
  }

 private:
  template <class U>
  friend class Task;

  // The coroutine frame owns `make`, so a capturing coroutine lambda keeps
  // its captures for as long as its body runs.
  template <class F>
  static asio::awaitable<Task> run_owned(F make) {
    co_return Task::done(co_await make());
  }

  template <class Next, class F>
  static asio::awaitable<Next> chain_future(std::move_only_function<asio::awaitable<Task>()> start,
                                            std::shared_ptr<F> f) {
    Task produced = co_await start();
    co_return std::move(produced).chain(std::move(f));
  }

  template <class F>
  auto chain(std::shared_ptr<F> f) && -> std::invoke_result_t<F&, T> {
    using Next = std::invoke_result_t<F&, T>;
    using U = typename Next::Output;
    Next out;
    for (auto& action : actions_) {
      std::visit(
          [&](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, Emit>) {
              Next next = (*f)(std::move(a.value));
              for (auto& n : next.actions_) out.actions_.push_back(std::move(n));
            } else if constexpr (std::is_same_v<A, Future>) {
              out.actions_.emplace_back(
                  std::in_place_type<typename Task<U>::Future>,
                  [start = std::move(a.start), f]() mutable { return chain_future<Next>(std::move(start), f); });
            } else if constexpr (std::is_same_v<A, Query>) {
              out.actions_.emplace_back(
                  std::in_place_type<typename Task<U>::Query>,
                  [then = std::move(a.then), f](std::optional<WindowId> id) mutable { return then(id).chain(f); });
            } else {
              out.actions_.emplace_back(std::in_place_type<typename Task<U>::Window>, a.command);
            }
          },
          action);
    }
    return out;
  }

  std::vector<Action> actions_;
};

// The id of the application's oldest open window, or none.
inline Task<std::optional<WindowId>> oldest_window() {
  return Task<std::optional<WindowId>>::query(
      [](std::optional<WindowId> id) { return Task<std::optional<WindowId>>::done(id); });
}

// Resizes a window to a logical size (pixels: rounded half away from zero).
template <class Msg>
Task<Msg> resize_window(WindowId id, Size size) {
  return Task<Msg>::window(command::Resize{id, size});
}

// Starts the window manager's interactive move of a window.
template <class Msg>
Task<Msg> start_drag(WindowId id) {
  return Task<Msg>::window(command::StartDrag{id});
}

template <class Msg>
Task<Msg> focus_next() {
  return Task<Msg>::window(command::FocusNext{});
}

}  // namespace tarvox::ui
