#pragma once

#include <QByteArray>
#include <vector>
#include <xcb/xcb.h>

namespace platform {

// The pieces the program's own X connections share (clipboard reads, drops, the clipboard's
// watch and copies).

// Connects to the display the program's windows are on; null when there is none. `root` gets
// the root window of its screen.
xcb_connection_t* connectToDisplay(xcb_window_t* root);

// The atoms of these names, in one round trip; XCB_ATOM_NONE for any the server refused.
std::vector<xcb_atom_t> internAtoms(xcb_connection_t* c, const std::vector<QByteArray>& names);

// A window of nobody's to see, for selections to be asked for and served through.
xcb_window_t makeHiddenWindow(xcb_connection_t* c, xcb_window_t root);

} // namespace platform
