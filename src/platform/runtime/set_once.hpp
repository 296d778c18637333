// set_once.hpp: a slot whose value is set once, from any thread, and read without a lock after that.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace tarvox::runtime {

// How long a slot's value lives.
enum class Keep {
  // For good: process-wide slots, which threads may still read while the
  // process runs its exit handlers.
  Forever,
  // Until the slot is destroyed, for a slot with an owner.
  WithSlot,
};

template <class T, Keep keep = Keep::Forever>
class SetOnce {
 public:
  constexpr SetOnce() noexcept {}
  SetOnce(const SetOnce&) = delete;
  SetOnce& operator=(const SetOnce&) = delete;
  ~SetOnce() {
    if constexpr (keep == Keep::WithSlot)
      if (T* value = get()) std::destroy_at(value);
  }

  // The value, or null while the slot is empty.
  T* get() const noexcept { return value_.load(std::memory_order_acquire); }

  // Builds the value from `args` unless the slot is set; a caller that comes
  // while another builds waits for it. Gives back the value in the slot and
  // whether this call set it; a loser's `args` are left as they were passed.
  template <class... Args>
  std::pair<T*, bool> emplace(Args&&... args) {
    if (T* value = get()) return {value, false};
    std::lock_guard lock(building_);
    if (T* value = get()) return {value, false};
    T* made = std::construct_at(&storage_.value, std::forward<Args>(args)...);
    value_.store(made, std::memory_order_release);
    return {made, true};
  }

 private:
  // Storage whose destructor does nothing: the slot decides when the value ends.
  union Storage {
    constexpr Storage() noexcept : none() {}
    ~Storage() {}
    struct None {
    } none;
    T value;
  };

  Storage storage_;
  std::mutex building_;
  std::atomic<T*> value_{nullptr};
};

}  // namespace tarvox::runtime
