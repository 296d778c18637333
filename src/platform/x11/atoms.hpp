// atoms.hpp: the atoms the program uses, listed once, and interning them in
// one batch (every request sent before the first reply is read).
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace tarvox::x11 {

// Name in code, name on the server. Everything below is derived from this list.
#define TT_X11_ATOMS(X)                                 \
  X(NetClientListStacking, "_NET_CLIENT_LIST_STACKING") \
  X(NetActiveWindow, "_NET_ACTIVE_WINDOW")              \
  X(NetWmPid, "_NET_WM_PID")                            \
  X(NetWmName, "_NET_WM_NAME")                          \
  X(NetSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK")   \
  X(NetWmMoveresize, "_NET_WM_MOVERESIZE")              \
  X(NetWmState, "_NET_WM_STATE")                        \
  X(NetWmStateAbove, "_NET_WM_STATE_ABOVE")             \
  X(NetFrameExtents, "_NET_FRAME_EXTENTS")              \
  X(Utf8String, "UTF8_STRING")

enum class Atom : std::size_t {
#define TT_X11_ATOM_ENUM(id, name) id,
  TT_X11_ATOMS(TT_X11_ATOM_ENUM)
#undef TT_X11_ATOM_ENUM
};

inline constexpr std::array atom_names = {
#define TT_X11_ATOM_NAME(id, name) std::string_view(name),
    TT_X11_ATOMS(TT_X11_ATOM_NAME)
#undef TT_X11_ATOM_NAME
};

constexpr std::string_view atom_name(Atom atom) { return atom_names[static_cast<std::size_t>(atom)]; }

// Interned values; an atom not asked for, or whose request failed, reads as
// XCB_ATOM_NONE (0), which no property and no event carries.
class Atoms {
 public:
  // Interns `which` with only-if-exists false (the server creates unknown
  // names): all requests first, then the replies.
  static Atoms intern(xcb_connection_t* conn, std::initializer_list<Atom> which);
  static Atoms intern(xcb_connection_t* conn, std::span<const Atom> which);

  xcb_atom_t operator[](Atom atom) const { return values_[static_cast<std::size_t>(atom)]; }

 private:
  std::array<xcb_atom_t, atom_names.size()> values_{};
};

}  // namespace tarvox::x11
