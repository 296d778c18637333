// config_json.cpp: the configuration record's JSON reader (over the library's
// SAX interface) and its writer, byte-exact to the writing format.
#include "models/config_json.hpp"

#include <fmt/format.h>

#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

#include "models/config.hpp"
#include "platform/text/debug_text.hpp"
#include "platform/text/text.hpp"

namespace tarvox {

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

// A record's fields in their order: the name, whether it must be there, and
// where its value goes.
template <class Record>
struct FieldSpec {
  std::string_view name;
  bool required;
  Target (*member)(Record&);
};
constexpr FieldSpec<Config> kConfigFields[] = {
    {"hot_keys", true, [](Config& c) -> Target { return &c.hot_keys; }},
    {"tabs_order", true, [](Config& c) -> Target { return &c.tabs_order; }},
    {"accounts", true, [](Config& c) -> Target { return &c.accounts; }},
    {"x", false, [](Config& c) -> Target { return &c.x; }},
    {"y", false, [](Config& c) -> Target { return &c.y; }},
    {"character_colors", false, [](Config& c) -> Target { return &c.character_colors; }},
};
constexpr FieldSpec<HotKey> kHotKeyFields[] = {
    {"key", true, [](HotKey& h) -> Target { return &h.key; }},
    {"modifiers", true, [](HotKey& h) -> Target { return &h.modifiers; }},
    {"action", true, [](HotKey& h) -> Target { return &h.action; }},
};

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
        return record_key(f, kConfigFields, *f.config, k);
      case Frame::Kind::HotKey:
        return record_key(f, kHotKeyFields, *f.hotkey, k);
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

  template <class Record, std::size_t N>
  bool record_key(Frame& f, const FieldSpec<Record> (&fields)[N], Record& record, const std::string& k) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].name != k) continue;
      if (f.seen & (1u << i)) return fail(fmt::format("duplicate field `{}`", k), consumed());
      f.seen |= 1u << i;
      f.next = fields[i].member(record);
      return true;
    }
    f.next = std::monostate{};  // a key outside the record: its value is skipped
    return true;
  }

  template <class Record, std::size_t N>
  bool all_required(const Frame& f, const FieldSpec<Record> (&fields)[N]) {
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
  // The library takes a NUL byte for the end of the text, so a value followed
  // by one and anything after it read as complete. A NUL can stand nowhere in
  // a JSON text: inside a string it is refused above, so here it is after the value.
  if (const auto nul = json.find('\0'); nul != std::string_view::npos)
    return std::unexpected(
        JsonError{"syntax error - unexpected NUL byte; expected end of input" + position_text(json, nul + 1)});
  return config;
}

namespace {

void write_string(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (const std::string_view escape = text::json_short_escape(c); !escape.empty())
      out += escape;
    else if (c < 0x20)
      out += fmt::format("\\u{:04x}", c);
    else
      out += ch;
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

}  // namespace tarvox
