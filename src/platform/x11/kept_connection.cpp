// kept_connection.cpp: connecting on demand, dropping a broken connection.
#include "platform/x11/kept_connection.hpp"

#include "platform/x11/reply.hpp"

namespace tarvox::x11 {

KeptConnection::KeptConnection(std::initializer_list<Atom> atoms) : wanted_(atoms) {}

KeptConnection::~KeptConnection() {
  // A GetInputFocus reply comes only after the server has handled every earlier request. A broken
  // connection is skipped, since no reply could come on it.
  if (connection_ && !connection_->has_error())
    wait_reply(xcb_get_input_focus_reply, connection_->get(), xcb_get_input_focus(connection_->get()));
}

std::expected<KeptConnection::Use, std::string> KeptConnection::use() {
  std::unique_lock lock(mutex_);
  // A broken connection is dropped here, so the code below connects afresh and interns the atoms
  // again.
  if (connection_ && connection_->has_error()) connection_.reset();
  if (connection_) {
    // Each event is freed at the end of its iteration. The loop ends at the first null, which
    // means the queue is empty.
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_->get())}) {
    }
    return Use(this, std::move(lock));
  }
  auto connection = Connection::connect();
  if (!connection) return std::unexpected(std::move(connection.error()));
  connection_.emplace(std::move(*connection));
  atoms_ = Atoms::intern(connection_->get(), std::span<const Atom>(wanted_));
  return Use(this, std::move(lock));
}

}  // namespace tarvox::x11
