// The one wait on descriptors: which one woke it, a limit that runs out, a
// peer that hung up, and too many descriptors.
#include "platform/runtime/wait_readable.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/files/fd.hpp"
#include "platform/runtime/event_fd.hpp"

namespace tarvox::runtime {
namespace {

using namespace std::chrono_literals;

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end = files::UniqueFd(fds[0]);
    write_end = files::UniqueFd(fds[1]);
  }
  files::UniqueFd read_end;
  files::UniqueFd write_end;
};

TEST(WaitReadable, TellsWhichDescriptorWokeItAndWhenTheLimitRanOut) {
  EventFd first;
  EventFd second;
  const int fds[] = {first.fd(), -1, second.fd()};

  auto none = wait_readable(fds, 1ms);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->any());

  second.signal();
  auto woke = wait_readable(fds);  // no limit: the signal must end it
  ASSERT_TRUE(woke);
  EXPECT_FALSE((*woke)[0]);
  EXPECT_FALSE((*woke)[1]);
  EXPECT_TRUE((*woke)[2]);

  second.drain();
  auto drained = wait_readable(fds, 0ns);
  ASSERT_TRUE(drained);
  EXPECT_FALSE(drained->any());
}

TEST(WaitReadable, APeerThatHungUpCountsAsReadable) {
  Pipe pipe;
  pipe.write_end = files::UniqueFd();
  const int fds[] = {pipe.read_end.get()};
  auto hung_up = wait_readable(fds);
  ASSERT_TRUE(hung_up);
  EXPECT_TRUE((*hung_up)[0]);
}

TEST(WaitReadable, MoreDescriptorsThanItWaitsOnIsAnError) {
  std::vector<int> fds(kMaxWaitedDescriptors + 1, -1);
  auto refused = wait_readable(fds, 0ns);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EINVAL);
}

}  // namespace
}  // namespace tarvox::runtime
