#pragma once

#include "tests/support/XTestClient.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace testsupport {

// A clipboard manager, on a connection and a thread of its own: asked to save the clipboard, it reads the
// targets it is asked to keep with one MULTIPLE request, as desktop managers do, and then says it has them. A
// silent one never answers.
class XClipboardManager {
  public:
    // `shown`: a window whose being on screen at the request is noted.
    XClipboardManager(bool silent, xcb_window_t shown) : m_silent(silent), m_shown(shown) {
        m_c = xcb_connect(nullptr, nullptr);
        m_window = makeClientWindow(m_c);
        m_saveTargets = internAtom(m_c, "SAVE_TARGETS");
        m_clipboard = internAtom(m_c, "CLIPBOARD");
        xcb_set_selection_owner(m_c, m_window, internAtom(m_c, "CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        m_thread = std::thread([this] { serve(); });
    }
    ~XClipboardManager() {
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_c);
    }
    XClipboardManager(const XClipboardManager&) = delete;
    XClipboardManager& operator=(const XClipboardManager&) = delete;

    // Whether it was asked to save, whether the `shown` window was on screen then, the targets it was asked
    // to keep and what it read of them.
    bool asked() const { return m_asked; }
    bool shownWhenAsked() const { return m_shownWhenAsked; }
    std::vector<QByteArray> toKeep() const {
        const std::lock_guard lock(m_mutex);
        return m_toKeep;
    }
    std::vector<std::optional<QByteArray>> kept() const {
        const std::lock_guard lock(m_mutex);
        return m_kept;
    }

  private:
    void serve() {
        while (!m_stop) {
            xcb_generic_event_t* e =
                awaitEvent(m_c, std::chrono::milliseconds(50), [](xcb_generic_event_t* e) {
                    return (e->response_type & 0x7F) == XCB_SELECTION_REQUEST;
                });
            if (e)
                save(*reinterpret_cast<xcb_selection_request_event_t*>(e));
            std::free(e);
        }
    }

    void save(const xcb_selection_request_event_t& r) {
        if (r.target != m_saveTargets)
            return;
        xcb_get_window_attributes_reply_t* shown =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_shown), nullptr);
        m_shownWhenAsked = shown && shown->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(shown);
        m_asked = true;
        if (m_silent)
            return;
        std::vector<QByteArray> names;
        if (r.property != XCB_ATOM_NONE) {
            const QByteArray list = propertyOf(m_c, r.requestor, r.property, nullptr, false);
            for (qsizetype at = 0; at + 4 <= list.size(); at += 4) {
                xcb_atom_t atom = XCB_ATOM_NONE;
                std::memcpy(&atom, list.constData() + at, 4);
                xcb_get_atom_name_reply_t* name =
                    xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, atom), nullptr);
                if (name)
                    names.emplace_back(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
                std::free(name);
            }
        }
        const auto kept = readMultiple(m_c, m_window, m_clipboard, names);
        {
            const std::lock_guard lock(m_mutex);
            m_toKeep = names;
            m_kept = kept;
        }
        notifyRequestor(m_c, r, r.property);
        xcb_flush(m_c);
    }

    const bool m_silent;
    const xcb_window_t m_shown;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_saveTargets = XCB_ATOM_NONE, m_clipboard = XCB_ATOM_NONE;
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_toKeep;
    std::vector<std::optional<QByteArray>> m_kept;
    std::atomic<bool> m_asked{false}, m_shownWhenAsked{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testsupport
