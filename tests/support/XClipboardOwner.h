/*
 * Owns the X CLIPBOARD from a window on its own xcb connection and answers selection requests on
 * its own thread. The constructor interns an atom for each offered MIME type and takes ownership.
 * `serve` then polls for events until `m_stop` is set, and if a lifetime is given it destroys the
 * window once that time has passed. A request for TARGETS or for an offered type is answered in
 * one property, or, for bytes over `pieceBytes`, with an INCR property. Each later deletion of
 * that property by the requestor makes `nextPiece` write the next piece. `m_requestors` and
 * `m_sent` are read by the test's thread while the serving thread writes them.
 */
#pragma once

#include "tests/support/XTestClient.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace testsupport {

// Another program that owns the X clipboard, on a connection and a thread of its own (the
// X server named by DISPLAY). It answers as it is told: with its types and bytes, its bytes in
// pieces, or not at all.
class XClipboardOwner {
  public:
    struct Offer {
        // MIME type -> bytes; the types are also the answer to TARGETS.
        std::map<QByteArray, QByteArray> data;
        // Never answers any request.
        bool silent = false;
        // Bytes sent in one piece; more than this go in pieces.
        int pieceBytes = 1 << 18;
        // What the pieces are typed as: the type asked for when empty.
        QByteArray pieceType;
        // The size the owner announces for a transfer in pieces; the true size when negative.
        qint64 announced = -1;
        // Gives the clipboard up after this long; never when negative.
        int lifetimeMs = -1;
    };

    explicit XClipboardOwner(Offer offer) : m_offer(std::move(offer)) {
        m_c = xcb_connect(nullptr, nullptr);
        m_window = makeClientWindow(m_c);
        m_clipboard = atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        m_incr = atom("INCR");
        for (const auto& [type, bytes] : m_offer.data)
            m_types[atom(type)] = type;
        m_pieceType = m_offer.pieceType.isEmpty() ? xcb_atom_t(XCB_ATOM_NONE) : atom(m_offer.pieceType);
        xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
        // Waiting for this reply makes the server handle the ownership change first, so the
        // clipboard is owned before the constructor returns.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        m_thread = std::thread([this] { serve(); });
    }
    ~XClipboardOwner() {
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_c);
    }
    XClipboardOwner(const XClipboardOwner&) = delete;
    XClipboardOwner& operator=(const XClipboardOwner&) = delete;

    // The windows that asked it for something, in order.
    std::vector<xcb_window_t> requestors() const {
        const std::lock_guard lock(m_mutex);
        return m_requestors;
    }
    // Counts bytes written into properties, whether in one piece or in several.
    qint64 bytesSent() const { return m_sent; }

  private:
    struct Piecewise {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        QByteArray bytes;
        qsizetype offset = 0;
    };

    xcb_atom_t atom(const QByteArray& name) { return internAtom(m_c, name); }

    void serve() {
        const auto born = std::chrono::steady_clock::now();
        while (!m_stop) {
            // Destroying the owner window gives up the selection; setting the window to none makes
            // this happen once.
            if (m_offer.lifetimeMs >= 0 && m_window != XCB_WINDOW_NONE &&
                std::chrono::steady_clock::now() - born > std::chrono::milliseconds(m_offer.lifetimeMs)) {
                xcb_destroy_window(m_c, m_window);
                xcb_flush(m_c);
                m_window = XCB_WINDOW_NONE;
            }
            xcb_generic_event_t* e = xcb_poll_for_event(m_c);
            if (!e) {
                pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
                // The 20 ms timeout bounds how late `m_stop` and the lifetime are noticed.
                poll(&fd, 1, 20);
                continue;
            }
            // Clearing the top bit treats events delivered by SendEvent like the server's own.
            const int type = e->response_type & 0x7F;
            if (type == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
            else if (type == XCB_PROPERTY_NOTIFY)
                nextPiece(*reinterpret_cast<xcb_property_notify_event_t*>(e));
            std::free(e);
            xcb_flush(m_c);
        }
    }

    void answer(const xcb_selection_request_event_t& r) {
        {
            const std::lock_guard lock(m_mutex);
            m_requestors.push_back(r.requestor);
        }
        if (m_offer.silent)
            return;
        // A requestor that names no property gets its answer in a property named after the target.
        xcb_atom_t property = r.property == XCB_ATOM_NONE ? r.target : r.property;
        if (r.target == m_targets) {
            std::vector<xcb_atom_t> atoms{m_targets};
            for (const auto& [a, name] : m_types)
                atoms.push_back(a);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(atoms.size()), atoms.data());
        } else if (const auto found = m_types.find(r.target); found != m_types.end()) {
            const QByteArray& bytes = m_offer.data.at(found->second);
            // Example: with the default 262144 bytes a piece, 100000 bytes go in one property,
            // while 600000 go by INCR.
            if (bytes.size() <= m_offer.pieceBytes) {
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8,
                                    uint32_t(bytes.size()), bytes.constData());
                m_sent += bytes.size();
            } else {
                // Asking for PropertyChange on the requestor's window lets this connection see it
                // delete the INCR property. No data is written now; the first piece follows that
                // deletion.
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(m_c, r.requestor, XCB_CW_EVENT_MASK, &events);
                const uint32_t size = uint32_t(m_offer.announced >= 0 ? m_offer.announced : bytes.size());
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, property, m_incr, 32, 1, &size);
                m_piecewise.push_back({r.requestor, property, m_pieceType ? m_pieceType : r.target, bytes});
            }
        } else {
            // An unoffered target is refused by notifying with property none.
            property = XCB_ATOM_NONE;
        }
        notifyRequestor(m_c, r, property);
    }

    void nextPiece(const xcb_property_notify_event_t& e) {
        if (e.state != XCB_PROPERTY_DELETE)
            return;
        for (auto it = m_piecewise.begin(); it != m_piecewise.end(); ++it) {
            if (it->requestor != e.window || it->property != e.atom)
                continue;
            // Example: 600000 bytes go as 262144, 262144 and 75712, then a zero-length piece that
            // marks the end and removes the entry.
            const qsizetype length = std::min<qsizetype>(m_offer.pieceBytes, it->bytes.size() - it->offset);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                                uint32_t(length), it->bytes.constData() + it->offset);
            it->offset += length;
            m_sent += length;
            // The function returns right after erasing, so the invalidated iterator is never used.
            if (length == 0)
                m_piecewise.erase(it);
            return;
        }
    }

    Offer m_offer;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE, m_targets = XCB_ATOM_NONE, m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_pieceType = XCB_ATOM_NONE;
    std::map<xcb_atom_t, QByteArray> m_types;
    std::vector<Piecewise> m_piecewise;
    mutable std::mutex m_mutex;
    std::vector<xcb_window_t> m_requestors;
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testsupport
