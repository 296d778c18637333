// parking_lot.cpp: the list of parked receives of one execution context, and
// the service that closes it when the context shuts down.
#include "platform/runtime/parking_lot.hpp"

#include <thread>
#include <vector>

namespace tarvox::runtime {
namespace {

class ParkingService : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit ParkingService(asio::execution_context& context)
      : asio::execution_context::service(context), lot_(std::make_shared<ParkingLot>()) {}

  const std::shared_ptr<ParkingLot>& lot() const { return lot_; }

 private:
  // Services shut down newest first, and this one is made after the
  // context's scheduler: every parked receive is abandoned while the
  // scheduler still stands.
  void shutdown() override { lot_->close(); }

  std::shared_ptr<ParkingLot> lot_;
};

}  // namespace

std::shared_ptr<ParkingLot> ParkingLot::of(asio::execution_context& context) {
  return asio::use_service<ParkingService>(context).lot();
}

bool ParkingLot::park(const std::shared_ptr<Parked>& parked) {
  std::lock_guard guard(mutex_);
  if (!open_) return false;
  parked->listed_ = parked;
  parked->prev_ = nullptr;
  parked->next_ = head_;
  if (head_ != nullptr) head_->prev_ = parked.get();
  head_ = parked.get();
  return true;
}

std::shared_ptr<Parked> ParkingLot::unlink(Parked& parked) {
  if (parked.prev_ != nullptr)
    parked.prev_->next_ = parked.next_;
  else
    head_ = parked.next_;
  if (parked.next_ != nullptr) parked.next_->prev_ = parked.prev_;
  parked.prev_ = parked.next_ = nullptr;
  return std::move(parked.listed_);
}

void ParkingLot::close() {
  std::vector<std::shared_ptr<Parked>> abandoned;
  {
    std::lock_guard guard(mutex_);
    open_ = false;
    while (head_ != nullptr) abandoned.push_back(unlink(*head_));
  }
  // Outside the lock: dropping a coroutine may release a channel whose
  // senders are busy unparking.
  for (auto& parked : abandoned) parked->abandon();
  // A resume taken off the list before the close may still be posting.
  while (resuming_.load() != 0) std::this_thread::yield();
}

}  // namespace tarvox::runtime
