// atoms.cpp: batched InternAtom requests.
#include "platform/x11/atoms.hpp"

#include <vector>

#include "platform/x11/reply.hpp"

namespace tarvox::x11 {

namespace {

// Sends the request without waiting for it; only-if-exists is 0, so the server creates a name it
// does not yet know.
xcb_intern_atom_cookie_t send_intern(xcb_connection_t* conn, std::string_view name) {
  return xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data());
}

// Blocks until the reply arrives; a failed request reads as XCB_ATOM_NONE, as the class promises.
xcb_atom_t take_intern(xcb_connection_t* conn, xcb_intern_atom_cookie_t cookie) {
  auto reply = wait_reply(xcb_intern_atom_reply, conn, cookie);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

Atoms Atoms::intern(xcb_connection_t* conn, std::initializer_list<Atom> which) {
  return intern(conn, std::span<const Atom>(which.begin(), which.size()));
}

// Every cookie is collected before any reply is taken, so the requests go out together and the
// connection waits about once, not once per atom. Slots not in `which` keep the zero from
// values_{}. A name listed twice is sent twice, and both replies write the same slot.
Atoms Atoms::intern(xcb_connection_t* conn, std::span<const Atom> which) {
  std::vector<std::pair<Atom, xcb_intern_atom_cookie_t>> pending;
  pending.reserve(which.size());
  for (Atom atom : which) pending.emplace_back(atom, send_intern(conn, atom_name(atom)));
  Atoms atoms;
  for (auto [atom, cookie] : pending) atoms.values_[static_cast<std::size_t>(atom)] = take_intern(conn, cookie);
  return atoms;
}

}  // namespace tarvox::x11
