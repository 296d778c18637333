// The reply-reading steps of a window listing, fed with replies built here:
// what a window that vanished, a foreign property or a hostile name reads as.
#include "system/window_listing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/property.hpp"

namespace tarvox {
namespace {

// A GetProperty reply as xcb would hand it out (freed with free()).
x11::PropertyReply make_reply(std::uint8_t format, const void* data, std::size_t bytes,
                              xcb_atom_t type = XCB_ATOM_CARDINAL) {
  // Header and value share one zeroed block, with the value placed right after the header where
  // xcb's value accessor reads it, plus four spare bytes; PropertyReply takes ownership of the
  // block.
  auto* raw = static_cast<xcb_get_property_reply_t*>(std::calloc(1, sizeof(xcb_get_property_reply_t) + bytes + 4));
  raw->response_type = 1;
  raw->format = format;
  raw->type = type;
  // value_len counts items, not bytes: three bytes at format 32 give 3 / 4 = 0 items, which is how
  // the "short value" case has bytes but no whole item; format 0 skips the division.
  raw->value_len = format == 0 ? 0 : static_cast<std::uint32_t>(bytes / (format / 8));
  // Skipped for an empty value, whose data pointer may be null, as with an empty vector.
  if (bytes > 0) std::memcpy(raw + 1, data, bytes);
  return x11::PropertyReply(raw);
}

x11::PropertyReply cardinals(std::initializer_list<std::uint32_t> items) {
  std::vector<std::uint32_t> v(items);
  // Four bytes per item: {77, 88} becomes an 8-byte value with value_len 2.
  return make_reply(32, v.data(), v.size() * 4);
}

x11::PropertyReply text(std::string_view bytes, xcb_atom_t type = XCB_ATOM_STRING) {
  return make_reply(8, bytes.data(), bytes.size(), type);
}

TEST(WindowListingTest, PidReadsAsNothingUnlessAUsableItem) {
  // A pid is read only from a format-32 reply holding at least one whole, non-zero item; only the
  // first item counts.
  EXPECT_EQ(window_listing::window_pid(nullptr), std::nullopt) << "a window gone before its read";
  EXPECT_EQ(window_listing::window_pid(cardinals({}).get()), std::nullopt) << "no _NET_WM_PID";
  EXPECT_EQ(window_listing::window_pid(cardinals({0}).get()), std::nullopt) << "pid 0";
  EXPECT_EQ(window_listing::window_pid(text("\x01\x02\x03\x04").get()), std::nullopt) << "format 8";
  const std::uint8_t three_bytes[] = {1, 2, 3};
  EXPECT_EQ(window_listing::window_pid(make_reply(32, three_bytes, 3).get()), std::nullopt) << "short value";
  EXPECT_EQ(window_listing::window_pid(cardinals({4242}).get()), 4242u);
  EXPECT_EQ(window_listing::window_pid(cardinals({77, 88}).get()), 77u) << "first item";
}

TEST(WindowListingTest, TitleFallsBackUnlessNonEmptyUtf8) {
  struct Case {
    const char* what;
    x11::PropertyReply reply;
    std::string expected;
  };
  Case cases[] = {
      {"no reply", nullptr, "Tarvox (pid 4242)"},
      {"empty", text(""), "Tarvox (pid 4242)"},
      {"not UTF-8", text("Bad \xff\xfe name"), "Tarvox (pid 4242)"},
      {"truncated sequence", text("Alice \xc3"), "Tarvox (pid 4242)"},
      {"UTF-8 of type UTF8_STRING", text("Tarvox - Ana (Sur)", 300), "Tarvox - Ana (Sur)"},
      {"UTF-8 of any other type", text("Señor - Release"), "Señor - Release"},
      {"control characters kept", text("a\"b\\c\nd\te"), "a\"b\\c\nd\te"},
  };
  // Any failure falls back to "Tarvox (pid N)" built from the pid argument, including a multi-byte
  // sequence cut off at the end; the reply's type is not checked, and quotes, backslashes and
  // control characters pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(window_listing::window_title(c.reply.get(), 4242), c.expected) << c.what;

  const std::string big(64 * 1024, 'x');
  // A 64 KiB title comes back whole.
  EXPECT_EQ(window_listing::window_title(text(big).get(), 1), big);
}

TEST(WindowListingTest, GameExecutableNeedsTheWordWithItsCase) {
  EXPECT_TRUE(window_listing::is_game_executable("/opt/Tarvox/bin/client"));
  EXPECT_TRUE(window_listing::is_game_executable("/home/a/TarvoxLauncher"));
  // The match needs "Tarvox" with exactly this case, anywhere in the path; lower-case or
  // all-capital spellings are refused.
  EXPECT_FALSE(window_listing::is_game_executable("/opt/tarvox/bin/client"));
  EXPECT_FALSE(window_listing::is_game_executable("/usr/bin/TARVOX"));
  EXPECT_FALSE(window_listing::is_game_executable(""));
}

TEST(WindowListingTest, ProcessExecutableReadsTheLink) {
  char self[4096];
  // readlink writes no terminating NUL, so n is the only length; the expected path is this test
  // binary's own.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  ASSERT_GT(n, 0);
  EXPECT_EQ(window_listing::process_executable(static_cast<std::uint32_t>(::getpid())),
            std::string(self, static_cast<std::size_t>(n)));
  // A process that does not exist: its link cannot be read.
  EXPECT_EQ(window_listing::process_executable(0x7FFFFFF0u), "");
}

}  // namespace
}  // namespace tarvox
