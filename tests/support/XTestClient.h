#pragma once

#include "tests/support/Patience.h"

#include <QByteArray>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

// What the test's own X clients (clipboard owners, managers, readers) share.
namespace testsupport {

inline xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// A window of the test's own that reports its property changes, as a reader's must.
inline xcb_window_t makeClientWindow(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    return window;
}

// The next event on `c` that `wanted` accepts, the others dropped; null after `silence` without one.
template <class Wanted>
xcb_generic_event_t* awaitEvent(xcb_connection_t* c, std::chrono::milliseconds silence, Wanted wanted) {
    const auto until = std::chrono::steady_clock::now() + silence;
    while (std::chrono::steady_clock::now() < until && !xcb_connection_has_error(c)) {
        if (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if (wanted(e))
                return e;
            std::free(e);
            continue;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    return nullptr;
}

// A property's whole value on `window` and its type; taken off the window when `take`.
inline QByteArray propertyOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                             xcb_atom_t* type = nullptr, bool take = true) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, take, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24), nullptr);
    QByteArray bytes;
    if (r) {
        bytes =
            QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        if (type)
            *type = r->type;
    }
    std::free(r);
    return bytes;
}

// Tells the requestor of `r` that its request was answered in `property` (None: refused).
inline void notifyRequestor(xcb_connection_t* c, const xcb_selection_request_event_t& r,
                            xcb_atom_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
}

// Asks `selection`'s owner for several targets in one MULTIPLE request, from `window` (which must report its
// property changes), and reads each answer, in pieces where it comes so: the bytes of each target, or nullopt
// where the owner refused it.
inline std::vector<std::optional<QByteArray>> readMultiple(xcb_connection_t* c, xcb_window_t window,
                                                           xcb_atom_t selection,
                                                           const std::vector<QByteArray>& targets) {
    constexpr std::chrono::milliseconds silence(kEventBoundMs); // the owner answers in moments
    std::vector<xcb_atom_t> pairs;
    for (size_t i = 0; i < targets.size(); ++i) {
        pairs.push_back(internAtom(c, targets[i]));
        pairs.push_back(internAtom(c, "TEST_MULTIPLE_" + QByteArray::number(qulonglong(i))));
    }
    const xcb_atom_t list = internAtom(c, "TEST_MULTIPLE"), incr = internAtom(c, "INCR");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, list, internAtom(c, "ATOM_PAIR"), 32,
                        uint32_t(pairs.size()), pairs.data());
    xcb_convert_selection(c, window, selection, internAtom(c, "MULTIPLE"), list, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::vector<std::optional<QByteArray>> answers(targets.size());
    xcb_generic_event_t* notify = awaitEvent(c, silence, [window](xcb_generic_event_t* e) {
        return (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == window;
    });
    const bool refused = !notify || reinterpret_cast<xcb_selection_notify_event_t*>(notify)->property != list;
    std::free(notify);
    if (refused)
        return answers;
    const QByteArray answered = propertyOf(c, window, list);
    if (answered.size() != qsizetype(pairs.size() * 4))
        return answers;
    std::memcpy(pairs.data(), answered.constData(), answered.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        const xcb_atom_t property = pairs[i * 2 + 1];
        if (property == XCB_ATOM_NONE)
            continue;
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes = propertyOf(c, window, property, &type);
        if (type == incr) { // each piece comes once the last one has been taken
            bytes.clear();
            for (;;) {
                xcb_generic_event_t* e = awaitEvent(c, silence, [&](xcb_generic_event_t* e) {
                    const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    return (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && n->window == window &&
                           n->atom == property && n->state == XCB_PROPERTY_NEW_VALUE;
                });
                std::free(e);
                const QByteArray piece = e ? propertyOf(c, window, property) : QByteArray();
                xcb_flush(c);
                if (piece.isEmpty())
                    break;
                bytes += piece;
            }
        }
        answers[i] = bytes;
    }
    return answers;
}

} // namespace testsupport
