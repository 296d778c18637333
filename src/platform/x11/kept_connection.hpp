// kept_connection.hpp: an X connection opened on first use and kept for the
// calls after, with the atoms its users need interned once. Connecting costs
// a round trip and the server's whole setup description, and interning one
// more; a listing or an activation that keeps its connection saves both.
#pragma once

#include <expected>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/atoms.hpp"
#include "platform/x11/connection.hpp"

namespace tarvox::x11 {

class KeptConnection {
 public:
  // The atoms interned right after each (re)connection.
  explicit KeptConnection(std::initializer_list<Atom> atoms);
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;
  // Waits for the server to have read what was sent before hanging up: a
  // server may drop requests still unread when a connection closes.
  ~KeptConnection();

  // The open connection and its atoms, held by one caller at a time.
  class Use {
   public:
    Connection& connection() const { return *owner_->connection_; }
    const Atoms& atoms() const { return owner_->atoms_; }
    // Closes the connection after this use; the next one connects again.
    void drop() const { owner_->connection_.reset(); }

   private:
    friend class KeptConnection;
    Use(KeptConnection* owner, std::unique_lock<std::mutex> lock) : owner_(owner), lock_(std::move(lock)) {}
    KeptConnection* owner_;
    std::unique_lock<std::mutex> lock_;
  };

  // Connects when there is no connection or the last one broke (DISPLAY is
  // read again then); the error text says why it could not. Events queued on
  // a kept connection (errors of requests without replies) are discarded.
  std::expected<Use, std::string> use();

 private:
  std::mutex mutex_;
  std::vector<Atom> wanted_;
  std::optional<Connection> connection_;
  Atoms atoms_;
};

}  // namespace tarvox::x11
