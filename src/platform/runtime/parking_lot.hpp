// parking_lot.hpp: where receives parked by a channel wait for their value,
// listed with the execution context they resume on, so a context that shuts
// down drops them instead of being posted to after it is gone.
#pragma once

#include <asio/execution_context.hpp>
#include <atomic>
#include <memory>
#include <mutex>

namespace tarvox::runtime {

// One parked receive; the channel that parked it completes it, or the
// context's shutdown abandons it, whichever comes first.
class Parked {
 public:
  virtual ~Parked() = default;
  // Drops the completion handler, and with it the waiting coroutine.
  virtual void abandon() = 0;

 private:
  friend class ParkingLot;
  std::shared_ptr<Parked> listed_;  // set while listed: the lot keeps it alive
  Parked* prev_ = nullptr;
  Parked* next_ = nullptr;
};

// The parked receives of one execution context. It outlives the context;
// once that shuts down it is closed and lists nothing more.
class ParkingLot {
 public:
  // The lot of `context`, made on first use.
  static std::shared_ptr<ParkingLot> of(asio::execution_context& context);

  // Lists `parked`; false once the context shuts down (nothing is listed).
  bool park(const std::shared_ptr<Parked>& parked);

  // Takes `parked` off the list and runs `resume`; false when it was
  // abandoned. `resume` runs outside the lock (a post wakes the context's
  // thread, which may come straight back to park), and a shutdown waits
  // for it to finish before the context goes on.
  template <class Resume>
  bool unpark(Parked& parked, Resume&& resume) {
    std::shared_ptr<Parked> keep;
    {
      std::lock_guard guard(mutex_);
      if (!parked.listed_) return false;
      keep = unlink(parked);
      resuming_.fetch_add(1);
    }
    struct Done {
      std::atomic<int>& count;
      ~Done() { count.fetch_sub(1); }  // also when the post throws
    } done{resuming_};
    resume();
    return true;
  }

  // The context shuts down: abandons everything listed, lists nothing more.
  void close();

 private:
  std::shared_ptr<Parked> unlink(Parked& parked);

  std::mutex mutex_;
  std::atomic<int> resuming_{0};  // unparked, resume not yet returned
  bool open_ = true;
  Parked* head_ = nullptr;
};

}  // namespace tarvox::runtime
