// reply.hpp: ownership of what xcb hands out (replies, events, errors), and
// the one place where a reply is checked: an error reply reads as nothing.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace tarvox::x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A reply, event or error from xcb, freed with free().
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Collects the reply of `cookie` with xcb's `fetch` function (for example
// xcb_get_property_reply). An error reply, a request that never went out and a
// broken connection all give a null reply.
template <class T, class Cookie>
Reply<T> wait_reply(T* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* conn,
                    Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(fetch(conn, cookie, &error));
  if (error != nullptr) {
    std::free(error);
    reply.reset();
  }
  return reply;
}

// The error code of a checked request (one sent with an xcb_*_checked call),
// or nothing when the server accepted it. Waits for the answer.
inline std::optional<std::uint8_t> request_error(xcb_connection_t* conn, xcb_void_cookie_t cookie) {
  Reply<xcb_generic_error_t> error(xcb_request_check(conn, cookie));
  if (!error) return std::nullopt;
  return error->error_code;
}

}  // namespace tarvox::x11
