// The single-instance lock: where the file lives, that a held lock refuses a
// second holder, and that planted files in the shared folder are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"
#include "system/linux.hpp"

namespace tarvox {
namespace {

namespace fs = std::filesystem;

// Saves TMPDIR before each test and restores it, or unsets it, afterwards, so the setenv calls in
// these tests do not leak into others.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* t = std::getenv("TMPDIR")) saved_tmpdir_ = t;
  }
  void TearDown() override {
    if (saved_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  testing::TempDir temp_{"tt-lock"};
  // Refers to temp_'s path, so it relies on temp_ being declared, and therefore built, first.
  const fs::path& dir_ = temp_.path;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(InstanceLockTest, PathFollowsTmpdir) {
  // nullptr falls back to /tmp, while an empty string gives a bare relative name.
  EXPECT_EQ(instance_lock_path(nullptr), fs::path("/tmp/tarvox_tabs.lock"));
  EXPECT_EQ(instance_lock_path("/var/run/user"), fs::path("/var/run/user/tarvox_tabs.lock"));
  EXPECT_EQ(instance_lock_path(""), fs::path("tarvox_tabs.lock")) << "empty: the current directory";
}

TEST_F(InstanceLockTest, AcquireUsesTmpdirAndRefusesASecondHolder) {
  ::setenv("TMPDIR", dir_.c_str(), 1);
  LinuxSystem system;
  auto first = system.acquire_instance_lock();
  ASSERT_TRUE(first) << first.error().display();
  const fs::path file = dir_ / "tarvox_tabs.lock";
  EXPECT_TRUE(fs::is_regular_file(file));

  auto second = system.acquire_instance_lock();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), AppError::Kind::AlreadyRunning);
  EXPECT_EQ(second.error().display(), "Application already running");

  // Closing releases the lock; the file stays.
  *first = InstanceLock(files::UniqueFd());
  EXPECT_TRUE(fs::exists(file));
  // Once the first lock's descriptor is replaced by an empty one, the lock is free again.
  auto third = system.acquire_instance_lock();
  EXPECT_TRUE(third);
}

TEST_F(InstanceLockTest, AnotherDescriptorHoldingTheLockMeansAlreadyRunning) {
  const fs::path file = dir_ / "tarvox_tabs.lock";
  // A separate open of the same file takes the lock. flock locks held through different opens
  // conflict even within one process, so lock_instance_file must report the lock as held.
  int other = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  auto lock = lock_instance_file(file);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind(), AppError::Kind::AlreadyRunning);
  ::close(other);
  EXPECT_TRUE(lock_instance_file(file));
}

TEST_F(InstanceLockTest, EmptyTmpdirMeansTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  ::setenv("TMPDIR", "", 1);
  auto lock = LinuxSystem().acquire_instance_lock();
  // The working directory is restored before any assertion, so a failure cannot leave it changed
  // for later tests.
  fs::current_path(before);
  ASSERT_TRUE(lock) << lock.error().display();
  EXPECT_TRUE(fs::is_regular_file(dir_ / "tarvox_tabs.lock"));
}

TEST_F(InstanceLockTest, NewFileGetsMode0666LessUmask) {
  // With umask 022, a file created with mode 0666 ends up as 0666 & ~022 = 0644.
  const mode_t old = ::umask(022);
  auto lock = lock_instance_file(dir_ / "tarvox_tabs.lock");
  ::umask(old);
  ASSERT_TRUE(lock);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "tarvox_tabs.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(InstanceLockTest, PlantedSymlinkIsRefusedAndNothingIsCreatedElsewhere) {
  const fs::path elsewhere = dir_ / "victim";
  // The symlink points at a file that does not exist. Following it while creating would make
  // "victim", which the last check rules out.
  fs::create_symlink(elsewhere, dir_ / "tarvox_tabs.lock");
  auto lock = lock_instance_file(dir_ / "tarvox_tabs.lock");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(lock.error().display().rfind("IO error: ", 0), 0u) << lock.error().display();
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(InstanceLockTest, PlantedFifoIsRefusedWithoutHanging) {
  const fs::path file = dir_ / "tarvox_tabs.lock";
  // Opening a FIFO for writing with no reader can block, so this test also guards against a hang.
  ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
  auto lock = lock_instance_file(file);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind(), AppError::Kind::Io);
}

TEST_F(InstanceLockTest, UnwritableFolderIsAnIoError) {
  auto lock = lock_instance_file(dir_ / "missing" / "tarvox_tabs.lock");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind(), AppError::Kind::Io);
  // The text combines the system's message for ENOENT with its error number.
  EXPECT_EQ(lock.error().display(), "IO error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tarvox
