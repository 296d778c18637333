// Runs the real binary without a display and checks what it logged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "log_test_support.hpp"
#include "logging/format.hpp"
#include "support/process.hpp"

namespace tarvox::logging {
namespace {

using namespace std::chrono_literals;
using testing::lines_of;
using testing::read_file;
using testing::TempDir;

// What one run leaves: how it ended, and everything it wrote to standard output and standard
// error, read back from files.
struct Outcome {
  int status = -1;  // the exit code, 128 + the signal that ended it, or -1
  std::string out;
  std::string err;
};

// Ended by its own exit, not by a signal.
bool exited(const Outcome& outcome) { return outcome.status >= 0 && outcome.status < 128; }

// A fresh user: its own data, home, temporary and working folders; no
// display and no inherited log settings.
struct Sandbox {
  // Every path lies under root, so each Sandbox acts as a separate user for the program.
  TempDir root;
  std::filesystem::path data = root.path / "data";
  // This is the folder the program should log into, derived from XDG_DATA_HOME. It is not created
  // here, so a test can put something else there first.
  std::filesystem::path logs = data / "tarvox_tabs" / "logs";
  Sandbox() {
    for (const auto& d : {data, root.path / "home", root.path / "tmp"}) std::filesystem::create_directories(d);
  }

  Outcome run(const std::map<std::string, std::string>& extra = {}) const {
    tarvox::testing::SpawnOptions options;
    // The failing starts abort: no core file for them.
    options.argv = {"prlimit", "--core=0", TT_BINARY};
    // Only the listed variables reach the program, so the runner's own NO_COLOR or log settings
    // cannot change the result.
    options.inherit_env = false;
    options.env = {{"PATH", "/usr/bin:/bin"},
                   {"HOME", (root.path / "home").string()},
                   {"XDG_DATA_HOME", data.string()},
                   {"TMPDIR", (root.path / "tmp").string()}};
    // Extra variables are added last, so they override the defaults of the same name.
    for (const auto& [k, v] : extra) options.env[k] = v;
    // Output goes to files rather than pipes, so the program never waits for a reader and all
    // output can be read after it ends.
    options.stdout_path = root.path / "stdout";
    options.stderr_path = root.path / "stderr";
    options.cwd = root.path;

    Outcome outcome;
    auto process = tarvox::testing::Process::spawn(options);
    if (!process) {
      ADD_FAILURE() << process.error();
      return outcome;
    }
    // wait gives no value once 30 s pass. The process is then stopped and the test fails, but its
    // output is still read back.
    if (auto status = process->wait(30s)) {
      outcome.status = *status;
    } else {
      ADD_FAILURE() << "the program did not end within 30 s";
      process->stop();
    }
    outcome.out = read_file(options.stdout_path);
    outcome.err = read_file(options.stderr_path);
    return outcome;
  }

  // The lines of the daily files, oldest file first (a run may span midnight).
  std::vector<std::string> file_lines() const {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(logs))
      if (e.path().filename().string().starts_with("tarvox_tabs.log.")) files.push_back(e.path());
    // The date suffix puts the year first at a fixed width, so name order is day order.
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const auto& f : files)
      for (auto& l : lines_of(read_file(f))) lines.push_back(std::move(l));
    return lines;
  }
};

// Removes SGR sequences (ESC [ digits and semicolons m) so the shape pattern can match plain text.
std::string strip_colour(const std::string& s) { return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*m"), ""); }

bool has(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// "<time> <level> [<target>: ]<file>:<line>: <message>…", colour removed.
void expect_text_line(const std::string& raw, std::string_view message, bool with_target) {
  const auto line = strip_colour(raw);
  // Console lines have no target and file lines have one. The capture is everything after
  // file:line, meaning the message and any fields.
  const std::regex shape(with_target
                             ? R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO tarvox_tabs::startup: \S+:\d+: (.*)$)"
                             : R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO \S+:\d+: (.*)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
  // starts_with is used because fields may follow the message.
  EXPECT_TRUE(m[1].str().starts_with(message)) << line;
}

TEST(LoggingEndToEnd, DefaultRunLogsToFileAndConsoleInColour) {
  Sandbox box;
  // Week-old logs of some other kind go at start; the rest stays.
  std::filesystem::create_directories(box.logs);
  { std::ofstream(box.logs / "old.log") << "x"; }
  { std::ofstream(box.logs / "keep.txt") << "x"; }
  // Both files are eight days old. Only the ".log" one should be gone after start-up.
  std::filesystem::last_write_time(box.logs / "old.log",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  std::filesystem::last_write_time(box.logs / "keep.txt",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));

  const auto outcome = box.run();
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(box.logs / "old.log"));
  EXPECT_TRUE(std::filesystem::exists(box.logs / "keep.txt"));

  const auto file = box.file_lines();
  ASSERT_GE(file.size(), 2u);
  // The first two file lines are the start-up messages, the first with its version field.
  expect_text_line(file[0], "Tracing initialized", true);
  EXPECT_TRUE(has(strip_colour(file[0]), "Tracing initialized version=2.0.0")) << file[0];
  expect_text_line(file[1], "Starting Tarvox Tabs", true);
  // Colour codes reach the file by default, not only the console.
  EXPECT_TRUE(has(file[0], "\x1b[")) << "colour codes in the file by default";

  const auto out = lines_of(outcome.out);
  ASSERT_GE(out.size(), 2u) << outcome.out;
  expect_text_line(out[0], "Tracing initialized", false);
  expect_text_line(out[1], "Starting Tarvox Tabs", false);
  EXPECT_TRUE(has(out[0], "\x1b["));
  // The console form leaves out the target.
  EXPECT_FALSE(has(outcome.out, "tarvox_tabs::startup"));
}

TEST(LoggingEndToEnd, NoColorRemovesTheEscapeCodes) {
  Sandbox box;
  const auto outcome = box.run({{"NO_COLOR", "1"}});
  // Any exit with the program's own code is accepted; only an end by a signal fails the test.
  ASSERT_TRUE(exited(outcome)) << outcome.status << "\n" << outcome.err;
  const auto file = box.file_lines();
  ASSERT_GE(file.size(), 2u);
  expect_text_line(file[0], "Tracing initialized", true);
  for (const auto& line : file) EXPECT_FALSE(has(line, "\x1b")) << line;
  EXPECT_TRUE(has(outcome.out, "Starting Tarvox Tabs"));
  EXPECT_FALSE(has(outcome.out, "\x1b"));
}

TEST(LoggingEndToEnd, JsonFileLines) {
  Sandbox box;
  // "TRUE" checks that the switch ignores letter case.
  const auto outcome = box.run({{"TARVOX_TABS_JSON", "TRUE"}});
  ASSERT_TRUE(exited(outcome)) << outcome.status << "\n" << outcome.err;
  const auto file = box.file_lines();
  ASSERT_GE(file.size(), 2u);
  for (const auto& line : file) {
    EXPECT_FALSE(has(line, "\x1b")) << line;
    // accept checks each line without throwing.
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
  }
  const auto first = nlohmann::json::parse(file[0]);
  EXPECT_EQ(first["level"], "INFO");
  EXPECT_EQ(first["target"], "tarvox_tabs::startup");
  EXPECT_EQ(first["fields"]["message"], "Tracing initialized");
  EXPECT_EQ(first["fields"]["version"], "2.0.0");
  EXPECT_EQ(nlohmann::json::parse(file[1])["fields"]["message"], "Starting Tarvox Tabs");
  // The console keeps its text lines.
  expect_text_line(lines_of(outcome.out).at(0), "Tracing initialized", false);
}

TEST(LoggingEndToEnd, FilterFromTheEnvironmentNotesBadDirectives) {
  Sandbox box;
  // TARVOX_TABS_LOG wins over LOG_LEVEL, so the filter is "warn,nonsense". The info lines are
  // filtered out, and the bad piece is noted on standard error.
  const auto outcome = box.run({{"TARVOX_TABS_LOG", "warn,nonsense"}, {"LOG_LEVEL", "trace"}});
  ASSERT_TRUE(exited(outcome)) << outcome.status << "\n" << outcome.err;
  EXPECT_TRUE(has(outcome.err, "\"nonsense\"")) << outcome.err;
  EXPECT_FALSE(has(outcome.out, "Tracing initialized")) << outcome.out;
  EXPECT_FALSE(has(outcome.out, "Starting Tarvox Tabs"));
}

// The filter text comes from the environment and its note goes to a
// terminal: an escape sequence in it is shown escaped, never raw.
TEST(LoggingEndToEnd, TheFilterNoteShowsEscapeSequencesEscaped) {
  Sandbox box;
  for (const char* variable : {"TARVOX_TABS_LOG", "LOG_LEVEL"}) {
    SCOPED_TRACE(variable);
    // The same text goes through each variable in turn, reusing one Sandbox.
    const auto outcome = box.run({{variable, "info,\x1b]0;owned\x07\x1b[2Jwipe"}});
    ASSERT_TRUE(exited(outcome)) << outcome.status << "\n" << outcome.err;
    EXPECT_TRUE(has(outcome.err, "ignoring log filter directive \"\\u{1b}]0;owned\\u{7}\\u{1b}[2Jwipe\""))
        << outcome.err;
    // Newline is the only control byte allowed in standard error.
    for (unsigned char c : outcome.err) ASSERT_FALSE((c < 0x20 && c != '\n') || c == 0x7f) << outcome.err;
  }
}

// Today's log file must be a regular file of the program's own. A FIFO there
// would hold the open until a reader came; a link would send the lines
// elsewhere. Either ends the start at once, before any line, with the cause.
TEST(LoggingEndToEnd, AFifoOrALinkAsTodaysFileEndsTheStartAtOnce) {
  // The name the program will open, built with the same format_date it uses.
  const auto today = fmt::format("tarvox_tabs.log.{}", format_date(Clock::now()));
  struct Case {
    std::string name;
    std::function<void(const Sandbox&)> make;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"fifo", [&](const Sandbox& b) { ASSERT_EQ(::mkfifo((b.logs / today).c_str(), 0600), 0); }, "is a FIFO"},
      {"link",
       [&](const Sandbox& b) {
         { std::ofstream(b.root.path / "elsewhere") << ""; }
         // The link's target lies outside the logs folder. The test later checks that it is still
         // empty.
         std::filesystem::create_symlink(b.root.path / "elsewhere", b.logs / today);
       },
       "is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::filesystem::create_directories(box.logs);
    c.make(box);
    const auto outcome = box.run();
    // A non-zero end, the start-up message with its cause, and empty standard output show that the
    // program stopped before any line.
    EXPECT_NE(outcome.status, 0);
    EXPECT_TRUE(outcome.err.starts_with("initializing rolling file appender failed: ")) << outcome.err;
    EXPECT_TRUE(has(outcome.err, c.cause)) << outcome.err;
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    if (c.name == "link") {
      // An empty target shows that no line went through the link.
      EXPECT_EQ(read_file(box.root.path / "elsewhere"), "");
    }
  }
}

TEST(LoggingEndToEnd, UnopenableDailyFileEndsTheProcessBeforeAnyLine) {
  Sandbox box;
  // Creates the parent folder and puts a regular file where the logs folder should be, so the
  // folder cannot be created.
  std::filesystem::create_directories(box.logs.parent_path());
  { std::ofstream(box.logs) << "a file where the folder should be"; }
  const auto outcome = box.run();
  EXPECT_NE(outcome.status, 0);
  // The same start-up failure message as in the FIFO and link cases.
  EXPECT_TRUE(outcome.err.starts_with("initializing rolling file appender failed: ")) << outcome.err;
  EXPECT_TRUE(outcome.out.empty()) << outcome.out;
}

}  // namespace
}  // namespace tarvox::logging
