// background_writer.cpp: the queue, the writer thread and the bounded stop.
#include "logging/background_writer.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/fd.hpp"

namespace tarvox::logging {

// Shared by the owner and the writer thread, so a detached writer never
// reaches into a destroyed owner.
struct BackgroundWriter::State {
  static constexpr std::chrono::milliseconds kLinger{1};

  // Lines dropped at a place in the queue: before the line at `at`.
  struct Gap {
    std::size_t at;
    std::uint64_t dropped;
  };

  State(Sink s, Options o) : sink(std::move(s)), options(std::move(o)) {}

  Sink sink;
  const Options options;

  std::mutex mutex;
  std::condition_variable wake_writer;  // lines or the stop request arrived
  std::condition_variable room;         // the writer took lines out
  std::condition_variable confirmed;    // the writer wrote a batch or reached the stop request
  std::vector<std::string> queue;
  std::vector<Gap> gaps;
  std::size_t queued_bytes = 0;
  std::uint64_t accepted = 0;  // lines queued so far
  std::uint64_t written = 0;   // of those, handed to the sink
  bool stop_queued = false;    // no line is accepted after it
  bool stopped = false;        // the writer wrote everything before the stop
  bool writer_waiting = false;
  std::size_t room_waiters = 0;
  std::uint64_t dropped = 0;

  // The stop request takes a slot of its own in the queue.
  std::size_t used() const { return queue.size() + (stop_queued ? 1 : 0); }
  bool fits(std::size_t bytes) const {
    return used() < options.capacity && queued_bytes + bytes <= options.byte_capacity;
  }

  void drop() {
    ++dropped;
    if (!options.on_dropped) return;
    if (!gaps.empty() && gaps.back().at == queue.size())
      ++gaps.back().dropped;
    else
      gaps.push_back(Gap{queue.size(), 1});
  }

  // Hands the batch to the sink, with the drop notes where they belong.
  void write_out(const std::vector<std::string>& batch, const std::vector<Gap>& batch_gaps) const {
    const std::span<const std::string> lines(batch);
    std::size_t from = 0;
    for (const auto& gap : batch_gaps) {
      if (gap.at > from) sink(lines.subspan(from, gap.at - from));
      from = gap.at;
      options.on_dropped(gap.dropped);
    }
    if (from < lines.size()) sink(lines.subspan(from));
  }

  void run() {
    std::vector<std::string> batch;
    std::vector<Gap> batch_gaps;
    bool busy = false;  // the last pass wrote lines
    while (true) {
      bool stop_now = false;
      {
        std::unique_lock lock(mutex);
        const auto ready = [&] { return !queue.empty() || !gaps.empty() || stop_queued; };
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
        batch_gaps.swap(gaps);
        queued_bytes = 0;
        stop_now = stop_queued;  // nothing is queued after the stop request
        if (room_waiters > 0) room.notify_all();
      }
      busy = !batch.empty();
      write_out(batch, batch_gaps);
      {
        std::lock_guard lock(mutex);
        written += batch.size();
        if (stop_now) stopped = true;
        confirmed.notify_all();
      }
      batch.clear();
      batch_gaps.clear();
      if (stop_now) return;
    }
  }
};

BackgroundWriter::BackgroundWriter(Sink sink, std::size_t capacity)
    : BackgroundWriter(std::move(sink), Options{.capacity = capacity}) {}

BackgroundWriter::BackgroundWriter(Sink sink, Options options)
    : state_(std::make_shared<State>(std::move(sink), std::move(options))) {
  thread_ = std::thread([state = state_] { state->run(); });
  // Named from here so the name is there as soon as the writer exists.
  pthread_setname_np(thread_.native_handle(), state_->options.thread_name.c_str());
}

BackgroundWriter::~BackgroundWriter() { shutdown(); }

bool BackgroundWriter::try_push(std::string line) {
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop_queued || !state_->fits(line.size())) {
      state_->drop();
      return false;
    }
    state_->queued_bytes += line.size();
    state_->queue.push_back(std::move(line));
    ++state_->accepted;
    wake = state_->writer_waiting;
  }
  if (wake) state_->wake_writer.notify_one();
  return true;
}

std::uint64_t BackgroundWriter::dropped() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

bool BackgroundWriter::flush(std::chrono::milliseconds limit) {
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  const auto target = s.accepted;
  return s.confirmed.wait_for(lock, limit, [&] { return s.written >= target || s.stopped; });
}

void BackgroundWriter::shutdown() {
  if (!thread_.joinable()) return;
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  if (!s.stop_queued) {
    ++s.room_waiters;
    const bool has_room = s.room.wait_for(lock, kStopSendLimit, [&] { return s.used() < s.options.capacity; });
    --s.room_waiters;
    if (!has_room) {
      lock.unlock();
      const auto text =
          fmt::format("Failed to send shutdown signal to logging worker. Error: {}\n", "the log queue stayed full");
      // Only when standard output has room: one that does not drain must
      // not hold the shutdown.
      (void)files::write_if_ready(STDOUT_FILENO, text);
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
