#include "platform/XClipboard.h"

#include "platform/SelectionTransfer.h"
#include "platform/XConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace platform {

namespace {

// An owner or a reader that stays silent this long is given up, as a paste's read gives up.
constexpr int kSilenceMs = 5000;
// Bytes served in one piece of a transfer in pieces (INCR); larger copies go in pieces.
constexpr uint32_t kPieceBytes = 1u << 20;
// At quit the clipboard manager is served until it has the copy, at most this long, and no
// longer than this while it asks for nothing: the window is gone, the process is not.
constexpr int kHandOverMostMs = 10000;
constexpr int kHandOverSilenceMs = 3000;
// Targets asked for in one MULTIPLE request; a longer list is refused whole.
constexpr uint32_t kMostPairs = 32;

// A copy being read in pieces by another program.
struct Outgoing {
    xcb_window_t requestor = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    QByteArray bytes;
    qsizetype offset = 0;
    QElapsedTimer quiet;
};

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

struct XClipboard::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, timestamp = XCB_ATOM_NONE,
               incr = XCB_ATOM_NONE, png = XCB_ATOM_NONE, answer = XCB_ATOM_NONE, multiple = XCB_ATOM_NONE,
               manager = XCB_ATOM_NONE, saveTargets = XCB_ATOM_NONE, saveAnswer = XCB_ATOM_NONE;
    uint8_t xfixesEvent = 0;
    uint32_t pieceBytes = kPieceBytes;
    int wake = -1;
    std::atomic<bool> stop{false};
    std::thread thread;

    mutable std::mutex mutex;
    QByteArray bytes;   // this program's copy, while it owns the clipboard
    QByteArray retired; // the copy it replaced, let go on the thread: freeing a large one takes a while
    // The handover to the clipboard manager: asked for by the window's thread, ended by this one.
    bool handOverAsked = false, handOverEnded = false;
    std::condition_variable handOverEnd;

    // The thread's own: the owner asked for its types, and copies read in pieces.
    xcb_timestamp_t ownedAt = XCB_CURRENT_TIME;
    bool asking = false;
    QElapsedTimer askSince;
    std::vector<Outgoing> outgoing;
    bool handing = false;
    QElapsedTimer handSince, handQuiet;

    ~State() {
        if (wake >= 0)
            close(wake);
        if (c)
            xcb_disconnect(c);
    }
};

namespace {

xcb_window_t ownerOf(xcb_connection_t* c, xcb_atom_t selection) {
    const Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// Whether any of the types names a picture format.
bool namesPicture(xcb_connection_t* c, const xcb_atom_t* atoms, int count) {
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_atom_name(c, atoms[i]));
    bool picture = false;
    for (const auto& cookie : cookies) {
        const Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, cookie, nullptr), &std::free);
        if (!reply)
            continue;
        const QByteArray name(xcb_get_atom_name_name(reply.get()),
                              xcb_get_atom_name_name_length(reply.get()));
        picture = picture || name.startsWith("image/");
    }
    return picture;
}

void notifyRequestor(xcb_connection_t* c, const xcb_selection_request_event_t& r, xcb_atom_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
}

void watchProperties(xcb_connection_t* c, xcb_window_t window, bool on) {
    const uint32_t events = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
}

} // namespace

XClipboard* XClipboard::instance() {
    static XClipboard* const clipboard = []() -> XClipboard* {
        if (!onX11())
            return nullptr;
        auto s = std::make_unique<State>();
        xcb_window_t root = XCB_WINDOW_NONE;
        s->c = connectToDisplay(&root);
        if (!s->c)
            return nullptr;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(s->c, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present)
            return nullptr;
        std::free(xcb_xfixes_query_version_reply(s->c, xcb_xfixes_query_version(s->c, 1, 0), nullptr));
        s->xfixesEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        const std::vector<xcb_atom_t> atoms =
            internAtoms(s->c, {"CLIPBOARD", "TARGETS", "TIMESTAMP", "INCR", "image/png", "GLYPHSCOUT_TYPES",
                               "MULTIPLE", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "GLYPHSCOUT_SAVE"});
        if (std::count(atoms.begin(), atoms.end(), XCB_ATOM_NONE))
            return nullptr;
        s->clipboard = atoms[0];
        s->targets = atoms[1];
        s->timestamp = atoms[2];
        s->incr = atoms[3];
        s->png = atoms[4];
        s->answer = atoms[5];
        s->multiple = atoms[6];
        s->manager = atoms[7];
        s->saveTargets = atoms[8];
        s->saveAnswer = atoms[9];
        // A piece must fit one request to the server.
        s->pieceBytes = std::min<uint32_t>(kPieceBytes, xcb_get_maximum_request_length(s->c) * 4 - 1024);
        s->window = makeHiddenWindow(s->c, root);
        xcb_xfixes_select_selection_input(s->c, s->window, s->clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        s->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (s->wake < 0 || xcb_connection_has_error(s->c))
            return nullptr;
        auto* made = new XClipboard(std::move(s));
        // The event loop has ended and the windows are gone, but the copy need not go with them.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                         [] { XClipboard::instance()->handToManager(); });
        // Ended with the application, before the rest of Qt goes.
        qAddPostRoutine([] { delete XClipboard::instance(); });
        return made;
    }();
    return clipboard;
}

XClipboard::XClipboard(std::unique_ptr<State> state) : m_state(std::move(state)) {
    m_state->thread = std::thread([this] { run(); });
}

XClipboard::~XClipboard() {
    m_state->stop = true;
    const uint64_t one = 1;
    (void)!write(m_state->wake, &one, sizeof one);
    m_state->thread.join();
}

bool XClipboard::own(const QByteArray& png) {
    State& s = *m_state;
    {
        const std::lock_guard lock(s.mutex);
        s.retired = std::exchange(s.bytes, png);
    }
    xcb_set_selection_owner(s.c, s.window, s.clipboard, XCB_CURRENT_TIME);
    const bool owner = ownerOf(s.c, s.clipboard) == s.window;
    if (!owner) {
        const std::lock_guard lock(s.mutex);
        s.bytes.clear();
    }
    m_offersPicture = owner || m_offersPicture;
    // The round trip may have queued events for the thread, whose poll would not see them.
    const uint64_t one = 1;
    (void)!write(s.wake, &one, sizeof one);
    return owner;
}

QByteArray XClipboard::ownBytes() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->bytes;
}

void XClipboard::handToManager() {
    State& s = *m_state;
    if (ownBytes().isEmpty())
        return;
    const auto ours = xcb_get_selection_owner(s.c, s.clipboard);
    const auto manager = xcb_get_selection_owner(s.c, s.manager);
    const Reply<xcb_get_selection_owner_reply_t> oursReply(xcb_get_selection_owner_reply(s.c, ours, nullptr),
                                                           &std::free);
    const Reply<xcb_get_selection_owner_reply_t> managerReply(
        xcb_get_selection_owner_reply(s.c, manager, nullptr), &std::free);
    if (!oursReply || oursReply->owner != s.window || !managerReply || managerReply->owner == XCB_WINDOW_NONE)
        return;
    std::unique_lock lock(s.mutex);
    s.handOverAsked = true;
    s.handOverEnded = false;
    const uint64_t one = 1;
    (void)!write(s.wake, &one, sizeof one);
    // The thread ends the handover itself within its bounds; this bound is for a thread gone.
    s.handOverEnd.wait_for(lock, std::chrono::milliseconds(kHandOverMostMs + 1000),
                           [&s] { return s.handOverEnded; });
}

namespace {

// The owner changed: this program, nobody, or another program, which is asked for its types.
void ownerChanged(XClipboard::State& s, std::atomic<bool>& offers, xcb_window_t owner, xcb_timestamp_t time) {
    s.asking = false;
    if (owner == s.window) {
        s.ownedAt = time;
        offers = true;
        return;
    }
    offers = false;
    if (owner == XCB_WINDOW_NONE)
        return;
    s.asking = true;
    s.askSince.start();
    xcb_convert_selection(s.c, s.window, s.clipboard, s.targets, s.answer, time);
}

void typesCame(XClipboard::State& s, std::atomic<bool>& offers, const xcb_selection_notify_event_t& n) {
    if (!s.asking || n.requestor != s.window || n.target != s.targets)
        return;
    s.asking = false;
    if (n.property == XCB_ATOM_NONE)
        return; // refused: no types to tell
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            s.c, xcb_get_property(s.c, 1, s.window, s.answer, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr),
        &std::free);
    if (reply && reply->format == 32)
        offers = namesPicture(s.c, static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get())),
                              xcb_get_property_value_length(reply.get()) / 4);
}

// Our copy as `target` into the reader's `property`: the property, or None when refused.
xcb_atom_t convert(XClipboard::State& s, xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                   const QByteArray& bytes) {
    if (target == s.targets) {
        const xcb_atom_t types[] = {s.targets, s.timestamp, s.multiple, s.png};
        xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32, 4, types);
    } else if (target == s.timestamp) {
        xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &s.ownedAt);
    } else if (target != s.png) {
        return XCB_ATOM_NONE;
    } else if (bytes.size() <= qsizetype(s.pieceBytes)) {
        xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, requestor, property, s.png, 8, uint32_t(bytes.size()),
                            bytes.constData());
    } else {
        // In pieces: the reader deletes the property for each next one.
        watchProperties(s.c, requestor, true);
        const uint32_t size = uint32_t(std::min<qsizetype>(bytes.size(), UINT32_MAX));
        xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, requestor, property, s.incr, 32, 1, &size);
        Outgoing& out = s.outgoing.emplace_back();
        out.requestor = requestor;
        out.property = property;
        out.bytes = bytes;
        out.quiet.start();
    }
    return property;
}

// Several targets at once: the reader's `property` lists pairs of target and property, each
// answered as alone; a refused pair's property is set to None in the list.
xcb_atom_t convertMultiple(XClipboard::State& s, xcb_window_t requestor, xcb_atom_t property,
                           const QByteArray& bytes) {
    if (property == XCB_ATOM_NONE)
        return XCB_ATOM_NONE;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            s.c, xcb_get_property(s.c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMostPairs * 2),
            nullptr),
        &std::free);
    if (!reply || reply->format != 32 || reply->bytes_after > 0)
        return XCB_ATOM_NONE;
    const auto* words = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    std::vector<xcb_atom_t> pairs(words, words + xcb_get_property_value_length(reply.get()) / 8 * 2);
    bool refused = false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const bool alone = pairs[i] != s.multiple && pairs[i + 1] != XCB_ATOM_NONE;
        if (!alone || convert(s, requestor, pairs[i], pairs[i + 1], bytes) == XCB_ATOM_NONE) {
            pairs[i + 1] = XCB_ATOM_NONE;
            refused = true;
        }
    }
    if (refused)
        xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, requestor, property, reply->type, 32,
                            uint32_t(pairs.size()), pairs.data());
    return property;
}

void serve(XClipboard::State& s, const xcb_selection_request_event_t& r) {
    s.handQuiet.restart();
    QByteArray bytes;
    {
        const std::lock_guard lock(s.mutex);
        bytes = s.bytes;
    }
    xcb_atom_t answer = XCB_ATOM_NONE;
    if (r.selection == s.clipboard && !bytes.isEmpty()) {
        // Old readers name no property: the target is used for it.
        answer = r.target == s.multiple ? convertMultiple(s, r.requestor, r.property, bytes)
                                        : convert(s, r.requestor, r.target,
                                                  r.property != XCB_ATOM_NONE ? r.property : r.target, bytes);
    }
    notifyRequestor(s.c, r, answer);
}

// A reader's window is watched while any of its transfers goes on.
void stopWatchingIfDone(XClipboard::State& s, xcb_window_t requestor) {
    if (std::none_of(s.outgoing.begin(), s.outgoing.end(),
                     [requestor](const Outgoing& o) { return o.requestor == requestor; }))
        watchProperties(s.c, requestor, false);
}

void nextPiece(XClipboard::State& s, const xcb_property_notify_event_t& e) {
    if (e.state != XCB_PROPERTY_DELETE)
        return;
    const auto out = std::find_if(s.outgoing.begin(), s.outgoing.end(), [&](const Outgoing& o) {
        return o.requestor == e.window && o.property == e.atom;
    });
    if (out == s.outgoing.end())
        return;
    const qsizetype length = std::min<qsizetype>(s.pieceBytes, out->bytes.size() - out->offset);
    xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, out->requestor, out->property, s.png, 8, uint32_t(length),
                        out->bytes.constData() + out->offset);
    out->offset += length;
    out->quiet.restart();
    s.handQuiet.restart();
    if (length == 0) { // the empty piece that ends it has gone
        const xcb_window_t requestor = out->requestor;
        s.outgoing.erase(out);
        stopWatchingIfDone(s, requestor);
    }
}

// Another program took the clipboard: the copy is let go, unless the clipboard was taken
// back meanwhile.
void lost(XClipboard::State& s) {
    if (ownerOf(s.c, s.clipboard) == s.window)
        return;
    const std::lock_guard lock(s.mutex);
    s.bytes.clear();
}

void askManager(XClipboard::State& s) {
    // The targets worth keeping: the rest say only what and when.
    xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.window, s.saveAnswer, XCB_ATOM_ATOM, 32, 1, &s.png);
    xcb_convert_selection(s.c, s.window, s.manager, s.saveTargets, s.saveAnswer, XCB_CURRENT_TIME);
    s.handing = true;
    s.handSince.start();
    s.handQuiet.start();
}

void endHandOver(XClipboard::State& s) {
    s.handing = false;
    {
        const std::lock_guard lock(s.mutex);
        s.handOverEnded = true;
    }
    s.handOverEnd.notify_all();
}

void managerAnswered(XClipboard::State& s, const xcb_selection_notify_event_t& n) {
    if (s.handing && n.requestor == s.window && n.selection == s.manager && n.target == s.saveTargets)
        endHandOver(s);
}

// Readers and owners that stopped answering are given up.
void expire(XClipboard::State& s) {
    s.asking = s.asking && s.askSince.elapsed() < kSilenceMs;
    if (s.handing &&
        (s.handQuiet.elapsed() >= kHandOverSilenceMs || s.handSince.elapsed() >= kHandOverMostMs))
        endHandOver(s);
    for (auto out = s.outgoing.begin(); out != s.outgoing.end();) {
        if (out->quiet.elapsed() < kSilenceMs) {
            ++out;
            continue;
        }
        const xcb_window_t requestor = out->requestor;
        out = s.outgoing.erase(out);
        stopWatchingIfDone(s, requestor);
    }
}

} // namespace

void XClipboard::run() {
    State& s = *m_state;
    ownerChanged(s, m_offersPicture, ownerOf(s.c, s.clipboard), XCB_CURRENT_TIME);
    xcb_flush(s.c);
    while (!s.stop) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(s.c)) {
            const Reply<xcb_generic_event_t> e(raw, &std::free);
            const uint8_t type = e->response_type & 0x7F;
            if (type == s.xfixesEvent) {
                const auto* n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(raw);
                if (n->selection == s.clipboard)
                    ownerChanged(s, m_offersPicture, n->owner, n->selection_timestamp);
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto& n = *reinterpret_cast<const xcb_selection_notify_event_t*>(raw);
                typesCame(s, m_offersPicture, n);
                managerAnswered(s, n);
            } else if (type == XCB_SELECTION_REQUEST) {
                serve(s, *reinterpret_cast<const xcb_selection_request_event_t*>(raw));
            } else if (type == XCB_PROPERTY_NOTIFY) {
                nextPiece(s, *reinterpret_cast<const xcb_property_notify_event_t*>(raw));
            } else if (type == XCB_SELECTION_CLEAR) {
                lost(s);
            }
            xcb_flush(s.c);
        }
        if (xcb_connection_has_error(s.c))
            break;
        expire(s);
        xcb_flush(s.c);
        pollfd fds[] = {{xcb_get_file_descriptor(s.c), POLLIN, 0}, {s.wake, POLLIN, 0}};
        const bool waiting = s.asking || !s.outgoing.empty() || s.handing;
        poll(fds, 2, waiting ? 500 : -1);
        uint64_t woken = 0;
        if (fds[1].revents & POLLIN)
            (void)!read(s.wake, &woken, sizeof woken);
        QByteArray retired;
        bool askForHandOver = false;
        {
            const std::lock_guard lock(s.mutex);
            std::swap(retired, s.retired);
            askForHandOver = std::exchange(s.handOverAsked, false);
        }
        if (askForHandOver)
            askManager(s);
    }
    if (s.handing)
        endHandOver(s);
}

} // namespace platform
