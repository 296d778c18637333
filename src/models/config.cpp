// config.cpp: the configuration record's JSON reading and writing, its file
// (find, load and repair, save) and the process-wide copy CONFIG.
#include "models/config.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <utility>
#include <variant>

#include "events/window.hpp"
#include "logging/log.hpp"
#include "platform/files/data_dir.hpp"
#include "platform/files/fd.hpp"
#include "platform/text/debug_text.hpp"
#include "platform/text/text.hpp"

namespace tarvox {

namespace {
constexpr auto kConfigTarget = "tarvox_tabs::config";
constexpr auto kAppTarget = "tarvox_tabs";
}  // namespace

std::string_view action_name(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::NextWindow:
      return "NextWindow";
    case HotkeyAction::BackWindow:
      return "BackWindow";
    case HotkeyAction::Exit:
      return "Exit";
  }
  return "NextWindow";
}

// The written file differs from this text in layout and adds `character_colors`.
const std::string_view DEFAULT_CONFIG = R"({
  "hot_keys": [
    { "key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow" },
    { "key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow" },
    { "key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit" }
  ],
  "tabs_order": [],
  "accounts": 8,
  "x": null,
  "y": null
})";

// ---------------------------------------------------------------------------
// Reading

namespace {

using ColorMap = std::unordered_map<std::string, std::uint8_t>;

// How far the JSON lexer has read. The lexer pulls one byte at a time through
// CountingIterator, so `furthest` is the end of what it consumed; `at_end` is
// set once it has asked for a byte past the end of the text.
struct ReadProgress {
  const char* furthest = nullptr;
  bool at_end = false;
};

class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, ReadProgress* progress) : p_(p), progress_(progress) {}

  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    if (p_ > progress_->furthest) progress_->furthest = p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    const bool same = a.p_ == b.p_;
    if (same) a.progress_->at_end = true;
    return same;
  }

 private:
  const char* p_;
  ReadProgress* progress_;
};

// Where the next value goes. Each pointer type names what is expected there;
// the Append forms are the elements of a list.
struct AppendHotKey {
  std::vector<HotKey>* list;
};
struct AppendString {
  std::vector<std::string>* list;
};
using Target =
    std::variant<std::monostate,  // a value that is ignored, whatever it is
                 Config*, std::vector<HotKey>*, AppendHotKey, std::vector<std::string>*, AppendString, std::string*,
                 HotkeyAction*, std::uint32_t*, std::optional<std::int32_t>*, ColorMap*, std::uint8_t*>;

std::string expected_text(const Target& target) {
  struct {
    std::string operator()(std::monostate) const { return "any value"; }
    std::string operator()(Config*) const { return "struct Config"; }
    std::string operator()(std::vector<HotKey>*) const { return "a sequence"; }
    std::string operator()(AppendHotKey) const { return "struct HotKey"; }
    std::string operator()(std::vector<std::string>*) const { return "a sequence"; }
    std::string operator()(AppendString) const { return "a string"; }
    std::string operator()(std::string*) const { return "a string"; }
    std::string operator()(HotkeyAction*) const { return "enum HotkeyAction"; }
    std::string operator()(std::uint32_t*) const { return "u32"; }
    std::string operator()(std::optional<std::int32_t>*) const { return "i32"; }
    std::string operator()(ColorMap*) const { return "a map"; }
    std::string operator()(std::uint8_t*) const { return "u8"; }
  } visitor;
  return std::visit(visitor, target);
}

struct FieldSpec {
  std::string_view name;
  bool required;
};
constexpr FieldSpec kConfigFields[] = {{"hot_keys", true}, {"tabs_order", true}, {"accounts", true},
                                       {"x", false},       {"y", false},         {"character_colors", false}};
constexpr FieldSpec kHotKeyFields[] = {{"key", true}, {"modifiers", true}, {"action", true}};

// The SAX handler that maps the JSON events onto a Config. It stops at the
// first fault and keeps its text and the offset where reading stopped.
class ConfigReader {
 public:
  using json = nlohmann::json;

  ConfigReader(std::string_view text, ReadProgress& progress, Config& out)
      : text_(text), progress_(progress), out_(out) {}

  const std::string& error() const { return error_; }
  std::size_t error_offset() const { return error_offset_; }

  bool null() {
    Target t = expected();
    if (auto* p = std::get_if<std::optional<std::int32_t>*>(&t)) {
      (*p)->reset();
      return true;
    }
    return scalar(t, "null", consumed());
  }

  bool boolean(bool v) { return scalar(expected(), fmt::format("boolean `{}`", v), consumed()); }

  bool number_unsigned(json::number_unsigned_t v) {
    const std::size_t at = number_end();
    Target t = expected();
    if (auto* p = std::get_if<std::uint32_t*>(&t)) return in_range(**p, v, "u32", at);
    if (auto* p = std::get_if<std::uint8_t*>(&t)) return in_range(**p, v, "u8", at);
    if (auto* p = std::get_if<std::optional<std::int32_t>*>(&t)) {
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return fail(fmt::format("invalid value: integer `{}`, expected i32", v), at);
      **p = static_cast<std::int32_t>(v);
      return true;
    }
    return scalar(t, fmt::format("integer `{}`", v), at);
  }

  // The lexer gives negative integers (and -0) here.
  bool number_integer(json::number_integer_t v) {
    const std::size_t at = number_end();
    Target t = expected();
    if (auto* p = std::get_if<std::optional<std::int32_t>*>(&t)) {
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return fail(fmt::format("invalid value: integer `{}`, expected i32", v), at);
      **p = static_cast<std::int32_t>(v);
      return true;
    }
    if (std::holds_alternative<std::uint32_t*>(t) || std::holds_alternative<std::uint8_t*>(t)) {
      if (v < 0) return fail(fmt::format("invalid value: integer `{}`, expected {}", v, expected_text(t)), at);
      return number_unsigned(static_cast<json::number_unsigned_t>(v));
    }
    return scalar(t, fmt::format("integer `{}`", v), at);
  }

  bool number_float(json::number_float_t, const json::string_t& raw) {
    return scalar(expected(), fmt::format("floating point `{}`", raw), number_end());
  }

  bool string(json::string_t& s) {
    Target t = expected();
    if (auto* p = std::get_if<std::string*>(&t)) {
      **p = std::move(s);
      return true;
    }
    if (auto* p = std::get_if<AppendString>(&t)) {
      p->list->push_back(std::move(s));
      return true;
    }
    if (auto* p = std::get_if<HotkeyAction*>(&t)) {
      for (auto a : {HotkeyAction::NextWindow, HotkeyAction::BackWindow, HotkeyAction::Exit}) {
        if (s == action_name(a)) {
          **p = a;
          return true;
        }
      }
      return fail(fmt::format("unknown variant `{}`, expected one of `NextWindow`, `BackWindow`, `Exit`", s),
                  consumed());
    }
    return scalar(t, "string " + debug_quote(s), consumed());
  }

  bool binary(json::binary_t&) { return fail("invalid type: byte array", consumed()); }

  bool start_object(std::size_t) {
    if (too_deep()) return false;
    Target t = expected();
    if (auto* p = std::get_if<Config*>(&t)) {
      Frame f{Frame::Kind::Config};
      f.config = *p;
      frames_.push_back(f);
      return true;
    }
    if (auto* p = std::get_if<AppendHotKey>(&t)) {
      p->list->emplace_back();
      Frame f{Frame::Kind::HotKey};
      f.hotkey = &p->list->back();
      frames_.push_back(f);
      return true;
    }
    if (auto* p = std::get_if<ColorMap*>(&t)) {
      Frame f{Frame::Kind::Colors};
      f.colors = *p;
      frames_.push_back(f);
      return true;
    }
    if (std::holds_alternative<std::monostate>(t)) {
      frames_.push_back(Frame{Frame::Kind::IgnoredObject});
      return true;
    }
    return invalid_type("map", t, consumed());
  }

  bool key(json::string_t& k) {
    Frame& f = frames_.back();
    switch (f.kind) {
      case Frame::Kind::Config:
        return record_key(f, kConfigFields, k);
      case Frame::Kind::HotKey:
        return record_key(f, kHotKeyFields, k);
      case Frame::Kind::Colors:
        f.next = &(*f.colors)[k];
        return true;  // a repeated name: the later value wins
      default:
        f.next = std::monostate{};
        return true;
    }
  }

  bool end_object() {
    const Frame& f = frames_.back();
    if (f.kind == Frame::Kind::Config && !all_required(f, kConfigFields)) return false;
    if (f.kind == Frame::Kind::HotKey && !all_required(f, kHotKeyFields)) return false;
    frames_.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    if (too_deep()) return false;
    Target t = expected();
    if (auto* p = std::get_if<std::vector<HotKey>*>(&t)) {
      Frame f{Frame::Kind::HotKeys};
      f.next = AppendHotKey{*p};
      frames_.push_back(f);
      return true;
    }
    if (auto* p = std::get_if<std::vector<std::string>*>(&t)) {
      Frame f{Frame::Kind::Strings};
      f.next = AppendString{*p};
      frames_.push_back(f);
      return true;
    }
    if (std::holds_alternative<std::monostate>(t)) {
      frames_.push_back(Frame{Frame::Kind::IgnoredArray});
      return true;
    }
    return invalid_type("sequence", t, consumed());
  }

  bool end_array() {
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    // The library's text reads "[json.exception.parse_error.101] parse error at
    // line 1, column 2: <what>"; keep <what>, the position is added our way.
    std::string_view what = ex.what();
    if (auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
    // The library quotes what it read, which may be a broken UTF-8 sequence.
    return fail(text::lossy_utf8(what), std::min(position, text_.size()));
  }

 private:
  struct Frame {
    enum class Kind { Config, HotKey, Colors, HotKeys, Strings, IgnoredObject, IgnoredArray };
    explicit Frame(Kind k) : kind(k) {}
    Kind kind;
    Config* config = nullptr;
    HotKey* hotkey = nullptr;
    ColorMap* colors = nullptr;
    unsigned seen = 0;  // bit i: field i of the record has occurred
    Target next;        // objects: the value after the current key; lists: every element
  };

  Target expected() const {
    if (frames_.empty()) return &out_;
    return frames_.back().next;
  }

  template <std::size_t N>
  bool record_key(Frame& f, const FieldSpec (&fields)[N], const std::string& k) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].name != k) continue;
      if (f.seen & (1u << i)) return fail(fmt::format("duplicate field `{}`", k), consumed());
      f.seen |= 1u << i;
      f.next = member_target(f, i);
      return true;
    }
    f.next = std::monostate{};  // a key outside the record: its value is skipped
    return true;
  }

  static Target member_target(const Frame& f, std::size_t i) {
    if (f.kind == Frame::Kind::Config) {
      Config& c = *f.config;
      switch (i) {
        case 0:
          return &c.hot_keys;
        case 1:
          return &c.tabs_order;
        case 2:
          return &c.accounts;
        case 3:
          return &c.x;
        case 4:
          return &c.y;
        default:
          return &c.character_colors;
      }
    }
    HotKey& h = *f.hotkey;
    switch (i) {
      case 0:
        return &h.key;
      case 1:
        return &h.modifiers;
      default:
        return &h.action;
    }
  }

  template <std::size_t N>
  bool all_required(const Frame& f, const FieldSpec (&fields)[N]) {
    for (std::size_t i = 0; i < N; ++i)
      if (fields[i].required && !(f.seen & (1u << i)))
        return fail(fmt::format("missing field `{}`", fields[i].name), consumed());
    return true;
  }

  template <class T>
  bool in_range(T& slot, std::uint64_t v, std::string_view type, std::size_t at) {
    if (v > std::numeric_limits<T>::max())
      return fail(fmt::format("invalid value: integer `{}`, expected {}", v, type), at);
    slot = static_cast<T>(v);
    return true;
  }

  // A scalar is fine only where anything is ignored.
  bool scalar(const Target& t, const std::string& unexpected, std::size_t at) {
    if (std::holds_alternative<std::monostate>(t)) return true;
    return invalid_type(unexpected, t, at);
  }

  // Whether one more array or object would pass the depth limit (then the
  // fault is set). The limit keeps a hostile file from costing a frame a level.
  bool too_deep() {
    if (frames_.size() < kMaxJsonDepth) return false;
    fail(fmt::format("nesting deeper than {} levels", kMaxJsonDepth), consumed());
    return true;
  }

  bool invalid_type(std::string_view unexpected, const Target& t, std::size_t at) {
    return fail(fmt::format("invalid type: {}, expected {}", unexpected, expected_text(t)), at);
  }

  bool fail(std::string text, std::size_t at) {
    error_ = std::move(text);
    error_offset_ = at;
    return false;
  }

  std::size_t consumed() const { return static_cast<std::size_t>(progress_.furthest - text_.data()); }
  // A number is only known to end when the lexer has read the byte after it,
  // unless the text ended there.
  std::size_t number_end() const { return progress_.at_end ? consumed() : consumed() - 1; }

  std::string_view text_;
  ReadProgress& progress_;
  Config& out_;
  std::vector<Frame> frames_;
  std::string error_;
  std::size_t error_offset_ = 0;
};

// Line and column of the last byte read before `offset` (column 0 right after a line feed).
std::string position_text(std::string_view text, std::size_t offset) {
  const std::string_view read = text.substr(0, offset);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format(" at line {} column {}", line, offset - line_start);
}

}  // namespace

std::expected<Config, JsonError> parse_config(std::string_view json) {
  // The library would skip a byte order mark; it is not white space.
  if (json.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(JsonError{"expected value, found a byte order mark" + position_text(json, 1)});

  Config config;
  ReadProgress progress{json.data(), false};
  ConfigReader reader(json, progress, config);
  CountingIterator first(json.data(), &progress);
  CountingIterator last(json.data() + json.size(), &progress);
  if (!nlohmann::json::sax_parse(first, last, &reader))
    return std::unexpected(JsonError{reader.error() + position_text(json, reader.error_offset())});
  return config;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

void write_string(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20)
          out += fmt::format("\\u{:04x}", c);
        else
          out += ch;
    }
  }
  out += '"';
}

void new_line(std::string& out, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(2 * level), ' ');
}

// An array or object of `items`, each written by `each(item, level)` on a line
// of its own; "[]" or "{}" when empty.
template <class Items, class Each>
void write_block(std::string& out, char open, char close, const Items& items, int level, Each each) {
  out += open;
  if (std::empty(items)) {
    out += close;
    return;
  }
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    new_line(out, level + 1);
    each(item, level + 1);
  }
  new_line(out, level);
  out += close;
}

void write_key(std::string& out, std::string_view key) {
  write_string(out, key);
  out += ": ";
}

void write_strings(std::string& out, const std::vector<std::string>& list, int level) {
  write_block(out, '[', ']', list, level, [&](const std::string& s, int) { write_string(out, s); });
}

void write_position(std::string& out, const std::optional<std::int32_t>& v) { out += v ? std::to_string(*v) : "null"; }

}  // namespace

std::string write_config(const Config& config) {
  std::string out = "{";
  new_line(out, 1);
  write_key(out, "hot_keys");
  write_block(out, '[', ']', config.hot_keys, 1, [&](const HotKey& h, int level) {
    out += '{';
    new_line(out, level + 1);
    write_key(out, "key");
    write_string(out, h.key);
    out += ',';
    new_line(out, level + 1);
    write_key(out, "modifiers");
    write_strings(out, h.modifiers, level + 1);
    out += ',';
    new_line(out, level + 1);
    write_key(out, "action");
    write_string(out, action_name(h.action));
    new_line(out, level);
    out += '}';
  });
  out += ',';
  new_line(out, 1);
  write_key(out, "tabs_order");
  write_strings(out, config.tabs_order, 1);
  out += ',';
  new_line(out, 1);
  write_key(out, "accounts");
  out += std::to_string(config.accounts);
  out += ',';
  new_line(out, 1);
  write_key(out, "x");
  write_position(out, config.x);
  out += ',';
  new_line(out, 1);
  write_key(out, "y");
  write_position(out, config.y);
  out += ',';
  new_line(out, 1);
  write_key(out, "character_colors");
  write_block(out, '{', '}', config.character_colors, 1, [&](const auto& entry, int) {
    write_key(out, entry.first);
    out += std::to_string(entry.second);
  });
  new_line(out, 0);
  out += '}';
  return out;
}

// ---------------------------------------------------------------------------
// The folder and the file

namespace {

using files::UniqueFd;
using files::write_all;

std::error_code last_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  return {};
}

struct OpenError {
  int code;  // errno, 0 when the file opened but is no regular file
  std::string text;
};

// Opens a file for reading without blocking on a FIFO and without making a
// terminal ours; fails unless it is a regular file.
std::expected<UniqueFd, OpenError> open_regular(const std::filesystem::path& path, struct stat& st) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    const int code = errno;
    return std::unexpected(OpenError{code, IoError{{code, std::system_category()}}.display()});
  }
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(OpenError{errno, IoError{last_error()}.display()});
  if (S_ISDIR(st.st_mode)) return std::unexpected(OpenError{0, IoError{{EISDIR, std::system_category()}}.display()});
  if (!S_ISREG(st.st_mode)) return std::unexpected(OpenError{0, "not a regular file"});
  return fd;
}

std::expected<std::string, std::string> read_all(int fd) {
  std::string bytes;
  char buffer[16384];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError{last_error()}.display());
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

struct ReadResult {
  bool missing = false;
  std::optional<std::string> text;  // set when the file was read as UTF-8 text
  std::string error;                // why it could not be, otherwise
};

ReadResult read_config_file(const std::filesystem::path& path) {
  struct stat st {};
  auto fd = open_regular(path, st);
  if (!fd) {
    // Nothing there, or a part of the path is no folder: the file does not exist.
    if (fd.error().code == ENOENT || fd.error().code == ENOTDIR) return {true, std::nullopt, {}};
    return {false, std::nullopt, fd.error().text};
  }
  auto bytes = read_all(fd->get());
  if (!bytes) return {false, std::nullopt, bytes.error()};
  if (!text::is_valid_utf8(*bytes)) return {false, std::nullopt, "the file is not valid UTF-8 text"};
  return {false, std::move(*bytes), {}};
}

// Creates `path` only where nothing stands: a file, a folder or a link
// (even a dangling one) already there fails with EEXIST and is left alone.
std::expected<UniqueFd, std::error_code> create_exclusive(const std::filesystem::path& path, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(last_error());
  return fd;
}

// Creates `path` afresh: whatever name stands there (a link planted there, a
// hard link to another file, what a killed save left) is unlinked, never
// followed or written into. A folder there is an error.
std::expected<UniqueFd, std::error_code> create_replacing(const std::filesystem::path& path, mode_t mode) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  return create_exclusive(path, mode);
}

std::int64_t unix_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : seconds;
}

// "config.json.bak.<seconds>", then ".1", ".2", … after it.
std::string backup_name(std::int64_t seconds, int n) {
  if (n == 0) return fmt::format("config.json.bak.{}", seconds);
  return fmt::format("config.json.bak.{}.{}", seconds, n);
}

struct NewFile {
  UniqueFd fd;
  std::filesystem::path path;
};

// Creates the first free backup name of `seconds` in `dir`. A backup never
// replaces another one: a taken name, whatever stands there, is passed over.
std::expected<NewFile, std::error_code> create_backup(const std::filesystem::path& dir, std::int64_t seconds) {
  std::error_code taken;
  for (int n = 0; n < kBackupNamesPerSecond; ++n) {
    std::filesystem::path path = dir / backup_name(seconds, n);
    auto fd = create_exclusive(path, 0600);
    if (fd) return NewFile{std::move(*fd), std::move(path)};
    if (fd.error().value() != EEXIST) return std::unexpected(fd.error());
    taken = fd.error();
  }
  return std::unexpected(taken);
}

// Writes `bytes` with the permission bits `mode` and flushes them to the disk.
std::expected<void, std::error_code> fill(int fd, std::string_view bytes, mode_t mode) {
  if (auto w = write_all(fd, bytes); !w) return w;
  if (::fchmod(fd, mode) != 0) return std::unexpected(last_error());
  return sync(fd);
}

// Copies a damaged file's bytes and permission bits to a new backup in `dir`
// and flushes the copy so it is on the disk before anything replaces the
// source. Gives the backup's path; a copy that fails halfway is removed.
std::expected<std::filesystem::path, std::string> back_up(const std::filesystem::path& from,
                                                          const std::filesystem::path& dir) {
  struct stat st {};
  auto source = open_regular(from, st);
  if (!source) return std::unexpected(source.error().text);
  auto bytes = read_all(source->get());
  if (!bytes) return std::unexpected(bytes.error());
  auto backup = create_backup(dir, unix_seconds());
  if (!backup) return std::unexpected(IoError{backup.error()}.display());
  if (auto filled = fill(backup->fd.get(), *bytes, st.st_mode & 0777); !filled) {
    ::unlink(backup->path.c_str());  // made by us just now: half a copy is no backup
    return std::unexpected(IoError{filled.error()}.display());
  }
  return std::move(backup->path);
}

// Whether every text of the record is valid UTF-8 (the file must be).
bool all_texts_valid(const Config& config) {
  auto ok = [](const std::string& s) { return text::is_valid_utf8(s); };
  for (const auto& h : config.hot_keys) {
    if (!ok(h.key)) return false;
    for (const auto& m : h.modifiers)
      if (!ok(m)) return false;
  }
  for (const auto& name : config.tabs_order)
    if (!ok(name)) return false;
  for (const auto& entry : config.character_colors)
    if (!ok(entry.first)) return false;
  return true;
}

// Saves share one temporary file name, so they take turns.
std::mutex& save_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::expected<std::filesystem::path, AppError> config_dir() {
  auto base = files::data_dir();
  if (!base) return std::unexpected(AppError::config("Could not determine local data directory"));
  std::filesystem::path dir = *base / "tarvox_tabs";
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    // Whatever stands there is kept; only an empty place gets the folder (0777 before the umask).
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(AppError::io(ec));
  }
  return dir;
}

std::expected<void, AppError> Config::save(const Config& config) {
  auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  if (!all_texts_valid(config))
    return std::unexpected(AppError::json("a text of the configuration is not valid UTF-8"));
  const std::string text = write_config(config);
  const std::filesystem::path tmp = *dir / "config.json.tmp";
  const std::filesystem::path file = *dir / "config.json";

  std::lock_guard lock(save_mutex());
  auto fd = create_replacing(tmp, 0666);
  if (!fd) return std::unexpected(AppError::io(fd.error()));
  if (auto w = write_all(fd->get(), text); !w) return std::unexpected(AppError::io(w.error()));
  if (auto s = sync(fd->get()); !s) return std::unexpected(AppError::io(s.error()));
  if (::rename(tmp.c_str(), file.c_str()) != 0) return std::unexpected(AppError::io(last_error()));
  return {};
}

std::expected<Config, AppError> Config::load() {
  auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  const std::filesystem::path file = *dir / "config.json";

  ReadResult read = read_config_file(file);
  if (read.missing) {
    auto defaults = parse_config(DEFAULT_CONFIG);
    if (!defaults) return std::unexpected(AppError(defaults.error()));
    if (auto saved = save(*defaults); !saved) return std::unexpected(saved.error());
    return *defaults;
  }

  std::string problem;
  if (read.text) {
    auto parsed = parse_config(*read.text);
    if (parsed) return *parsed;  // a file that reads well is never rewritten
    problem = parsed.error().text;
  } else {
    problem = read.error;
  }

  TT_WARN(kConfigTarget, "Config file corrupted, using defaults: {}", problem);
  auto copied = back_up(file, *dir);
  if (copied)
    TT_INFO(kConfigTarget, "Corrupted config backed up to {}", copied->string());
  else
    TT_WARN(kConfigTarget, "Could not back up corrupted config: {}", copied.error());

  auto defaults = parse_config(DEFAULT_CONFIG);
  if (!defaults) return std::unexpected(AppError(defaults.error()));
  // Without a backup the damaged file is the only copy of the user's settings:
  // leave it and run on the defaults in memory until the next explicit save.
  if (copied) (void)save(*defaults);
  return *defaults;
}

// ---------------------------------------------------------------------------
// The process-wide configuration

namespace {

struct ConfigSlot {
  std::once_flag built;
  std::shared_mutex lock;
  Config value;
};

// Never destroyed: detached threads (the observer, the hotkey thread) may
// still read the configuration while the process runs its exit handlers.
std::unique_ptr<ConfigSlot>& config_storage() {
  union Storage {
    Storage() : slot(std::make_unique<ConfigSlot>()) {}
    ~Storage() {}
    std::unique_ptr<ConfigSlot> slot;
  };
  static Storage CONFIG;
  return CONFIG.slot;
}

// The slot, built by the first caller; callers that come meanwhile wait for it.
ConfigSlot& config_slot() {
  ConfigSlot& slot = *config_storage();
  std::call_once(slot.built, [&slot] { slot.value = initial_config(Config::load(), DEFAULT_CONFIG); });
  return slot;
}

}  // namespace

Config initial_config(std::expected<Config, AppError> loaded, std::string_view defaults) {
  if (loaded) return std::move(*loaded);
  auto parsed = parse_config(defaults);
  if (parsed) return std::move(*parsed);
  TT_ERROR(kAppTarget, "Failed to parse default config: {}", parsed.error().text);
  return Config{};
}

Config get_config() {
  ConfigSlot& slot = config_slot();
  std::shared_lock lock(slot.lock);
  return slot.value;
}

Config set_config(Config config) {
  ConfigSlot& slot = config_slot();
  std::unique_lock lock(slot.lock);
  std::swap(slot.value, config);
  return config;
}

void reset_config_for_tests() { config_storage() = std::make_unique<ConfigSlot>(); }

}  // namespace tarvox
