// The single-instance lock, seen from outside: a second start fails while
// another process holds the lock file, and the lock is free again after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

// An exclusive lock on the file, as another instance would hold it.
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {}
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool take() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

constexpr const char* kPollingStarted = "Title polling started for character load detection";

TEST(InstanceLock, SecondInstanceFailsWhileTheLockIsHeldAndStartsOnceItIsFree) {
  XSession session;
  const auto lock_path = session.tmp_dir() / "tarvox_tabs.lock";
  {
    HeldLock other(lock_path);
    ASSERT_TRUE(other.take());

    // Refused at once: there is no "up" to wait for, only the end.
    RunningApp app(session, {.name = "refused", .up = nullptr});
    auto status = app.process().wait(30s);
    ASSERT_TRUE(status) << "still running with the lock held";
    EXPECT_EQ(*status, 1);
    const auto out = app.out();
    EXPECT_NE(out.find("Failed to acquire single instance lock error=\"Application already running\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Application failed error=\"Application already running\""), std::string::npos) << out;
    EXPECT_EQ(out.find(kPollingStarted), std::string::npos) << out;
  }

  // The other holder let go: a new start gets past the lock.
  const auto polling = [](RunningApp& running) { return running.out().find(kPollingStarted) != std::string::npos; };
  RunningApp app(session, {.name = "accepted", .up = polling});
  EXPECT_TRUE(app.up()) << app.out();
  EXPECT_EQ(app.out().find("Failed to acquire single instance lock"), std::string::npos);
  app.process().stop();
  // The file stays on disk and is free once the app has ended. A child the
  // app's libraries forked just before (the GUI's session-bus helper) shares
  // the descriptor until it execs or dies, and it dies a moment after the
  // app's group is killed: wait for that, with a bound.
  EXPECT_TRUE(std::filesystem::exists(lock_path));
  EXPECT_TRUE(wait_until([&] { return HeldLock(lock_path).take(); }, 2s));
}

}  // namespace
}  // namespace tarvox::testing
