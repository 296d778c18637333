// background_writer.cpp: the queue, the writer thread and the bounded stop.
#include "logging/background_writer.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tarvox::logging {

// Shared by the owner and the writer thread, so a detached writer never
// reaches into a destroyed owner.
struct BackgroundWriter::State {
  static constexpr std::chrono::milliseconds kLinger{1};

  State(Sink s, std::size_t cap) : sink(std::move(s)), capacity(cap) {}

  Sink sink;
  const std::size_t capacity;

  std::mutex mutex;
  std::condition_variable wake_writer;  // lines or the stop request arrived
  std::condition_variable room;         // the writer took lines out
  std::condition_variable confirmed;    // the writer reached the stop request
  std::vector<std::string> queue;
  bool stop_queued = false;  // no line is accepted after it
  bool stopped = false;      // the writer wrote everything before the stop
  bool writer_waiting = false;
  std::size_t room_waiters = 0;
  std::uint64_t dropped = 0;

  // The stop request takes a slot of its own in the queue.
  std::size_t used() const { return queue.size() + (stop_queued ? 1 : 0); }

  void run() {
    std::vector<std::string> batch;
    bool busy = false;  // the last pass wrote lines
    while (true) {
      bool stop_now = false;
      {
        std::unique_lock lock(mutex);
        const auto ready = [&] { return !queue.empty() || stop_queued; };
        // After a batch, look once more a moment later without asking to be
        // woken: under a stream of lines no emitter pays for a wake-up. Idle,
        // that is one extra look and then a plain wait.
        if (busy) wake_writer.wait_for(lock, kLinger, ready);
        if (!ready()) {
          writer_waiting = true;
          wake_writer.wait(lock, ready);
          writer_waiting = false;
        }
        batch.swap(queue);
        stop_now = stop_queued;  // nothing is queued after the stop request
        if (room_waiters > 0) room.notify_all();
      }
      busy = !batch.empty();
      if (busy) sink(batch);
      batch.clear();
      if (stop_now) {
        std::lock_guard lock(mutex);
        stopped = true;
        confirmed.notify_all();
        return;
      }
    }
  }
};

BackgroundWriter::BackgroundWriter(Sink sink, std::size_t capacity)
    : state_(std::make_shared<State>(std::move(sink), capacity)) {
  thread_ = std::thread([state = state_] { state->run(); });
  // Named from here so the name is there as soon as the writer exists.
  pthread_setname_np(thread_.native_handle(), "tt-log-writer");
}

BackgroundWriter::~BackgroundWriter() { shutdown(); }

bool BackgroundWriter::try_push(std::string line) {
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop_queued || state_->used() >= state_->capacity) {
      ++state_->dropped;
      return false;
    }
    state_->queue.push_back(std::move(line));
    wake = state_->writer_waiting;
  }
  if (wake) state_->wake_writer.notify_one();
  return true;
}

std::uint64_t BackgroundWriter::dropped() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

void BackgroundWriter::shutdown() {
  if (!thread_.joinable()) return;
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  if (!s.stop_queued) {
    ++s.room_waiters;
    const bool has_room = s.room.wait_for(lock, kStopSendLimit, [&] { return s.used() < s.capacity; });
    --s.room_waiters;
    if (!has_room) {
      lock.unlock();
      const auto text =
          fmt::format("Failed to send shutdown signal to logging worker. Error: {}\n", "the log queue stayed full");
      (void)!::write(STDOUT_FILENO, text.data(), text.size());
      // The writer keeps draining what was queued; it just won't be waited for.
      thread_.detach();
      return;
    }
    s.stop_queued = true;
    if (s.writer_waiting) s.wake_writer.notify_one();
  }
  const bool done = s.confirmed.wait_for(lock, kFlushLimit, [&] { return s.stopped; });
  lock.unlock();
  // A confirmed writer is returning, so joining is short; one that is stuck
  // in a write keeps its share of the state and ends with the process.
  if (done)
    thread_.join();
  else
    thread_.detach();
}

}  // namespace tarvox::logging
