// connection.cpp: connecting, the default screen, and the error texts.
#include "platform/x11/connection.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <utility>

namespace tarvox::x11 {

// Any code outside the list, say 42, reads "connection error 42".
std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_ERROR:
      return "the X server cannot be reached or closed the connection";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "a required X extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "request longer than the server accepts";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "no display name, or one that cannot be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the display has no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
      return "passing a file descriptor failed";
    default:
      return fmt::format("connection error {}", code);
  }
}

std::expected<Connection, std::string> Connection::connect(const char* display) {
  // `shown` only names the display in the error texts. A null `display` still goes to xcb_connect
  // as is, and xcb_connect reads DISPLAY itself.
  const char* shown = display != nullptr ? display : std::getenv("DISPLAY");
  // Appends the display to a reason, e.g. "out of memory (display ":0")", or says that DISPLAY is
  // unset.
  auto describe = [&](const std::string& reason) {
    return shown != nullptr ? fmt::format("{} (display \"{}\")", reason, shown)
                            : fmt::format("{} (DISPLAY is not set)", reason);
  };

  // xcb_connect sets this to the screen that the display name selects (":0.1" gives 1).
  int screen_number = 0;
  // xcb_connect never returns null: a failed connection is an object in the
  // error state, which must still be released. Connects take turns: libXau,
  // which finds the authority file, keeps that file name in a static buffer.
  static std::mutex connecting;
  xcb_connection_t* conn = nullptr;
  {
    std::lock_guard lock(connecting);
    conn = xcb_connect(display, &screen_number);
  }
  if (int code = xcb_connection_has_error(conn); code != 0) {
    xcb_disconnect(conn);
    return std::unexpected(describe(connection_error_text(code)));
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  // Steps the roots iterator forward to that screen, stopping early when the setup lists fewer
  // screens.
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  // Running past the end, such as screen 2 on a one-screen server, is reported as an invalid
  // screen, after the connection is released.
  if (it.rem == 0 || it.data == nullptr) {
    xcb_disconnect(conn);
    return std::unexpected(describe(connection_error_text(XCB_CONN_CLOSED_INVALID_SCREEN)));
  }
  // The screen pointer points into the setup data of `conn`, so it stays valid only while the
  // connection is open.
  return Connection(conn, it.data);
}

// The moved-from object is left holding nulls, so its destructor disconnects nothing.
Connection::Connection(Connection&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)), screen_(std::exchange(other.screen_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this check, assigning an object to itself would disconnect the very connection it
  // keeps.
  if (this != &other) {
    if (conn_ != nullptr) xcb_disconnect(conn_);
    conn_ = std::exchange(other.conn_, nullptr);
    screen_ = std::exchange(other.screen_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  if (conn_ != nullptr) xcb_disconnect(conn_);
}

}  // namespace tarvox::x11
