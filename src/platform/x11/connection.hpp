// connection.hpp: one owned connection to an X server and its default screen.
#pragma once

#include <xcb/xcb.h>

#include <expected>
#include <string>

namespace tarvox::x11 {

class Connection {
 public:
  // Connects to `display`, or to the one DISPLAY names when null (with its
  // XAUTHORITY). The error text says why the connection could not be made.
  static std::expected<Connection, std::string> connect(const char* display = nullptr);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  xcb_connection_t* get() const { return conn_; }
  const xcb_screen_t& screen() const { return *screen_; }
  xcb_window_t root() const { return screen_->root; }
  // The socket, for waiting on it with poll().
  int fd() const { return xcb_get_file_descriptor(conn_); }
  // True once the connection is broken; nothing works on it any more.
  bool has_error() const { return xcb_connection_has_error(conn_) != 0; }
  // Sends what is buffered; false when the connection is broken.
  bool flush() const { return xcb_flush(conn_) > 0; }

 private:
  Connection(xcb_connection_t* conn, xcb_screen_t* screen) : conn_(conn), screen_(screen) {}

  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

// The text for one of xcb's connection error codes (XCB_CONN_ERROR, …).
std::string connection_error_text(int code);

}  // namespace tarvox::x11
