// config_file.cpp: the configuration file: its folder, the load that repairs
// a damaged file, and the save through a temporary file.
#include "models/config_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

#include "logging/log.hpp"
#include "models/config.hpp"
#include "platform/files/data_dir.hpp"
#include "platform/files/fd.hpp"
#include "platform/text/text.hpp"

namespace tarvox {

namespace {

constexpr auto kConfigTarget = "tarvox_tabs::config";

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

struct NewFile {
  UniqueFd fd;
  std::filesystem::path path;
};

// The temporary file of a save: "config.json.tmp" made afresh, or, when what
// stands at that name cannot be removed (a folder), a name of its own beside
// it ("config.json.tmp.<pid>.<n>"), created exclusively. A unique name is not
// reused by the next save, so `unique` tells the caller to remove it when
// the save fails.
std::expected<NewFile, std::error_code> create_temporary(const std::filesystem::path& dir, bool& unique) {
  const std::filesystem::path fixed = dir / "config.json.tmp";
  unique = false;
  if (auto fd = create_replacing(fixed, 0666)) return NewFile{std::move(*fd), fixed};
  unique = true;
  std::error_code taken;
  for (int n = 0; n < kTemporaryNamesPerSave; ++n) {
    std::filesystem::path path = dir / fmt::format("config.json.tmp.{}.{}", ::getpid(), n);
    auto fd = create_exclusive(path, 0666);
    if (fd) return NewFile{std::move(*fd), std::move(path)};
    if (fd.error().value() != EEXIST) return std::unexpected(fd.error());
    taken = fd.error();
  }
  return std::unexpected(taken);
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

std::mutex& config_file_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

ConfigFileLock::ConfigFileLock() : lock_(config_file_mutex()) {}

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
  const ConfigFileLock held;
  return save(config, held);
}

std::expected<void, AppError> Config::save(const Config& config, const ConfigFileLock& /*held*/) {
  auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  if (!all_texts_valid(config))
    return std::unexpected(AppError::json("a text of the configuration is not valid UTF-8"));
  const std::string text = write_config(config);
  const std::filesystem::path file = *dir / "config.json";

  bool unique = false;
  auto tmp = create_temporary(*dir, unique);
  if (!tmp) return std::unexpected(AppError::io(tmp.error()));
  auto failed = [&](std::error_code error) {
    if (unique) ::unlink(tmp->path.c_str());
    return std::unexpected(AppError::io(error));
  };
  if (auto w = write_all(tmp->fd.get(), text); !w) return failed(w.error());
  if (auto s = sync(tmp->fd.get()); !s) return failed(s.error());
  if (::rename(tmp->path.c_str(), file.c_str()) != 0) return failed(last_error());
  return {};
}

std::expected<Config, AppError> Config::load() {
  const ConfigFileLock held;
  return load(held);
}

std::expected<Config, AppError> Config::load(const ConfigFileLock& held) {
  auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  const std::filesystem::path file = *dir / "config.json";

  ReadResult read = read_config_file(file);
  if (read.missing) {
    auto defaults = parse_config(DEFAULT_CONFIG);
    if (!defaults) return std::unexpected(AppError(defaults.error()));
    if (auto saved = save(*defaults, held); !saved) return std::unexpected(saved.error());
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
  if (copied) (void)save(*defaults, held);
  return *defaults;
}

}  // namespace tarvox
