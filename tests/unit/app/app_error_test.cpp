// Display texts and causes of the application error.
#include "app/app_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tarvox {
namespace {

// Each case pairs one constructor with the exact text display() returns, so any changed prefix or
// wording in a variant fails here.
TEST(AppError, DisplayTexts) {
  struct Case {
    AppError error;
    std::string text;
  };
  // The expected text "Permission denied (os error 13)" is the system category's message for
  // EACCES plus its number, so this case relies on a platform where EACCES is 13.
  const IoError denied{{EACCES, std::system_category()}};
  const Case cases[] = {
      {AppError::config("Could not determine local data directory"),
       "Configuration error: Could not determine local data directory"},
      {AppError::system("Failed to start observing: no display"),
       "System error: Failed to start observing: no display"},
      {AppError::already_running(), "Application already running"},
      {AppError::lock_file("busy"), "Lock file error: busy"},
      {AppError(denied), "IO error: Permission denied (os error 13)"},
      {AppError(JsonError{"missing field `accounts` at line 1 column 2"}),
       "JSON error: missing field `accounts` at line 1 column 2"},
      {AppError::ui("no window"), "UI error: no window"},
      {AppError::event_bus("closed"), "Event bus error: closed"},
      {AppError::hotkey("taken"), "Hotkey error: taken"},
      {AppError::lock_poisoned("CONFIG"), "Lock poisoned: CONFIG"},
      {AppError::invalid_state("\"quoted\" {braces}"), "Invalid state: \"quoted\" {braces}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

// Only the IoError and JsonError variants carry a source, and source() yields a variant whose held
// error compares equal to the wrapped one.
TEST(AppError, SourceIsTheWrappedIoOrJsonError) {
  const IoError io{{ENOENT, std::system_category()}};
  const auto io_source = AppError(io).source();
  ASSERT_TRUE(io_source);
  EXPECT_EQ(std::get<IoError>(*io_source), io);

  const JsonError json{"expected value at line 1 column 1"};
  // The json() factory is built from the text alone, yet its source still equals a JsonError
  // holding that text.
  const auto json_source = AppError::json(json.text).source();
  ASSERT_TRUE(json_source);
  EXPECT_EQ(std::get<JsonError>(*json_source), json);

  // Every other variant tried here has no source; display() is streamed so that a failure names
  // the variant.
  for (const AppError& e : {AppError::config("x"), AppError::system("x"), AppError::already_running(),
                            AppError::lock_file("x"), AppError::ui("x"), AppError::invalid_state("x")})
    EXPECT_FALSE(e.source()) << e.display();
}

}  // namespace
}  // namespace tarvox
