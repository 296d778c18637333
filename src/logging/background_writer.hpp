// background_writer.hpp: a bounded queue of lines drained by one writer
// thread, so emitting a log line never waits on the file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace tarvox::logging {

class BackgroundWriter {
 public:
  // Receives the lines taken from the queue in one go, in queue order.
  using Sink = std::function<void(std::span<const std::string> lines)>;
  // Told, in queue order, how many lines were dropped at a place in the queue.
  using DropNote = std::function<void(std::uint64_t dropped)>;

  static constexpr std::size_t kCapacity = 128'000;
  // Room for the full number of lines of 256 bytes; a run of long lines
  // meets this bound first.
  static constexpr std::size_t kByteCapacity = 32 * 1024 * 1024;
  static constexpr std::chrono::milliseconds kStopSendLimit{100};
  static constexpr std::chrono::milliseconds kFlushLimit{1000};

  struct Options {
    std::size_t capacity = kCapacity;
    std::size_t byte_capacity = kByteCapacity;
    std::string thread_name = "tt-log-writer";
    DropNote on_dropped = {};  // none: drops are only counted
  };

  // Starts the writer thread; throws std::system_error when the thread
  // cannot be started.
  explicit BackgroundWriter(Sink sink, std::size_t capacity = kCapacity);
  BackgroundWriter(Sink sink, Options options);
  ~BackgroundWriter();  // shuts down as shutdown() does
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues a line without waiting; false (and one more drop) when the queue
  // is full (lines or bytes) or the writer has been shut down.
  bool try_push(std::string line);

  // Queues a stop request behind the queued lines (waiting at most 100 ms
  // for room; else prints the failure to standard output and returns), then
  // waits at most 1 s for the writer to confirm that everything before it
  // was written. A writer that does not confirm in time is left to finish
  // on its own: it owns what it uses. Safe to call more than once.
  void shutdown();

  // Waits at most `limit` until every line queued before the call has been
  // handed to the sink; true when it was. The writer keeps running.
  bool flush(std::chrono::milliseconds limit);

  std::uint64_t dropped() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tarvox::logging
