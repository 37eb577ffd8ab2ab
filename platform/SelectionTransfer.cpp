/*
 * Reads one X selection over a private xcb connection, so the wait happens on the calling worker
 * thread. request() opens the connection, interns the atoms, makes a hidden requestor window and
 * sends ConvertSelection; read() then waits for the owner's SelectionNotify, takes the property,
 * and if it is typed INCR follows each new-value PropertyNotify, taking one piece at a time until
 * an empty one. nextEvent drives every wait, checking the job's cancel and the silence timeout
 * between events. Separately, a native event filter on Qt's own connection records the timestamp
 * of the latest XdndDrop so takeForeignDropTime can hand it out once.
 */
#include "platform/SelectionTransfer.h"

#include "platform/JobCancel.h"
#include "platform/XConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace platform {

// Owns the connection, which the destructor disconnects. It also holds the hidden requestor
// window, the property the owner writes into, the INCR atom, and the flag that makes a second read
// fail.
struct SelectionTransfer::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    bool used = false;
    ~Connection() {
        if (c)
            xcb_disconnect(c);
    }
};

namespace {

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// Bytes asked for in one GetProperty: large enough that a big property takes few round trips.
constexpr uint32_t kPieceWords = 1u << 20;
// How often a wait looks at the job's cancel.
constexpr int kCancelLookMs = 50;

// Event means `out` holds an event, Silent means silenceMs passed since `quiet` began, Cancelled
// means the job was cancelled, and Broken means the connection has an error.
enum class Wait { Event, Silent, Cancelled, Broken };

// The next event, waiting until the owner has been silent for `silenceMs` since `quiet` began.
Wait nextEvent(xcb_connection_t* c, const QElapsedTimer& quiet, int silenceMs, Event* out) {
    // Queued events are drained before the error, cancel and time checks, so an event already
    // waiting wins over a timeout that has just run out.
    for (;;) {
        if (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            out->reset(e);
            return Wait::Event;
        }
        if (xcb_connection_has_error(c))
            return Wait::Broken;
        if (jobCancelled())
            return Wait::Cancelled;
        // Example: with silenceMs 5000 and 4980 ms gone, left is 20 and poll waits at most 20 ms;
        // with 1000 left it waits 50 ms, so the cancel is looked at again within kCancelLookMs.
        const qint64 left = silenceMs - quiet.elapsed();
        if (left <= 0)
            return Wait::Silent;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        // poll's result is not needed: the next pass polls the queue and checks the connection
        // anyway.
        poll(&fd, 1, int(std::min<qint64>(left, kCancelLookMs)));
    }
}

// Silent and Broken both become Failed; only a cancel keeps its own status.
SelectionTransfer::Status statusOf(Wait wait) {
    return wait == Wait::Cancelled ? SelectionTransfer::Status::Cancelled : SelectionTransfer::Status::Failed;
}

// The whole value of the property, read in pieces and then deleted (which, in a transfer in
// pieces, asks the owner for the next one).
SelectionTransfer::Status takeProperty(const SelectionTransfer::Connection& x, qint64 limit, QByteArray* out,
                                       xcb_atom_t* type) {
    // Offsets and kPieceWords are in 32-bit units, as GetProperty counts them, while the reply
    // lengths are in bytes.
    out->clear();
    for (uint32_t offset = 0;;) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x.c,
            xcb_get_property(x.c, 0, x.window, x.property, XCB_GET_PROPERTY_TYPE_ANY, offset, kPieceWords),
            nullptr);
        if (!reply)
            return SelectionTransfer::Status::Failed;
        // The limit check counts the bytes held, this piece and bytes_after, so a property already
        // known to be too long is refused before the rest is fetched. For example, limit 100 with
        // 60 held, 30 here and 20 after gives 110, which is TooLarge. On TooLarge or Failed the
        // property is left undeleted.
        const int length = xcb_get_property_value_length(reply);
        const qint64 after = reply->bytes_after;
        *type = reply->type;
        // Whatever the type: an owner may type its pieces INCR.
        if (out->size() + length + after > limit) {
            std::free(reply);
            return SelectionTransfer::Status::TooLarge;
        }
        out->append(static_cast<const char*>(xcb_get_property_value(reply)), length);
        std::free(reply);
        // Stops when the server reports nothing left, or on an empty piece, so a zero-length reply
        // cannot loop for ever.
        if (after == 0 || length == 0)
            break;
        offset += uint32_t(length / 4);
    }
    // The delete happens only after the whole value is read, so the owner is not asked for the
    // next piece too early; the flush sends it now instead of with the next request.
    xcb_delete_property(x.c, x.window, x.property);
    xcb_flush(x.c);
    return SelectionTransfer::Status::Done;
}

// Masking with 0x7F clears the bit X sets on events sent through SendEvent, so those match too.
bool isOurProperty(const SelectionTransfer::Connection& x, const xcb_generic_event_t* e) {
    if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e);
    // Only NewValue counts: the Deleted notification caused by takeProperty's own delete arrives
    // for the same window and property and must be skipped.
    return n->window == x.window && n->atom == x.property && n->state == XCB_PROPERTY_NEW_VALUE;
}

} // namespace

SelectionTransfer::SelectionTransfer(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}

SelectionTransfer::~SelectionTransfer() = default;

std::shared_ptr<SelectionTransfer> SelectionTransfer::request(const QByteArray& selection,
                                                              const QByteArray& target, quint32 time) {
    auto x = std::make_unique<Connection>();
    xcb_window_t root = XCB_WINDOW_NONE;
    x->c = connectToDisplay(&root);
    if (!x->c)
        return nullptr;
    // The order matters: index 2 is the transfer property and index 3 is INCR, as used below.
    const std::vector<xcb_atom_t> atoms =
        internAtoms(x->c, {selection, target, "GLYPHSCOUT_TRANSFER", "INCR"});
    // If any name failed to intern, no request is sent and the result is null.
    if (std::count(atoms.begin(), atoms.end(), XCB_ATOM_NONE))
        return nullptr;
    x->property = atoms[2];
    x->incr = atoms[3];
    // The window selects PropertyChange, which is how the pieces of an INCR transfer are
    // announced.
    x->window = makeHiddenWindow(x->c, root);
    xcb_convert_selection(x->c, x->window, atoms[0], atoms[1], x->property, time);
    // One round trip: the owner has the request before anything this program sends later
    // (the end of a drop, after which the source may let its data go).
    std::free(xcb_get_input_focus_reply(x->c, xcb_get_input_focus(x->c), nullptr));
    // Checked after the round trip, so an error from any earlier request on this connection is
    // caught here.
    if (xcb_connection_has_error(x->c))
        return nullptr;
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<SelectionTransfer>(new SelectionTransfer(std::move(x)));
}

SelectionTransfer::Status SelectionTransfer::read(QByteArray* bytes, qint64 limit, int silenceMs) {
    bytes->clear();
    // The answer event and the property are consumed by the first read, so any later call fails at
    // once.
    if (m_x->used)
        return Status::Failed;
    m_x->used = true;
    xcb_connection_t* c = m_x->c;
    QElapsedTimer quiet;
    quiet.start();
    Event e(nullptr, &std::free);
    // Other events are skipped, such as property changes or a SelectionNotify meant for a
    // different requestor.
    for (;;) { // the owner's answer
        const Wait wait = nextEvent(c, quiet, silenceMs, &e);
        if (wait != Wait::Event)
            return statusOf(wait);
        if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
            continue;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e.get());
        if (notify->requestor != m_x->window)
            continue;
        if (notify->property == XCB_ATOM_NONE)
            return Status::Failed; // refused: no such type, or nothing to give
        break;
    }
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray piece;
    if (const Status taken = takeProperty(*m_x, limit, &piece, &type); taken != Status::Done)
        return taken;
    // Without INCR, the property's whole value is the answer.
    if (type != m_x->incr) {
        *bytes = std::move(piece);
        return Status::Done;
    }
    // In pieces: the owner first says how much at least is coming.
    if (piece.size() >= 4) {
        // The announced size is read in host byte order. It is a lower bound, so it only sizes the
        // reservation and allows an early TooLarge; for example, limit 1000 with 2000 announced
        // stops before any piece is read.
        quint32 announced = 0;
        std::memcpy(&announced, piece.constData(), 4);
        if (announced > limit)
            return Status::TooLarge;
        bytes->reserve(qsizetype(announced));
    }
    // From here on, silence is measured from the first part and then from each piece.
    quiet.restart();
    for (;;) {
        const Wait wait = nextEvent(c, quiet, silenceMs, &e);
        if (wait != Wait::Event) {
            // Partial data is dropped, so a failing status never comes with a truncated value.
            bytes->clear();
            return statusOf(wait);
        }
        if (!isOurProperty(*m_x, e.get()))
            continue;
        // Each piece gets only the budget that is left: with limit 1000 and 900 received, a piece
        // may be at most 100 bytes.
        if (const Status taken = takeProperty(*m_x, limit - bytes->size(), &piece, &type);
            taken != Status::Done) {
            bytes->clear();
            return taken;
        }
        if (piece.isEmpty())
            return Status::Done; // an empty piece ends the transfer
        bytes->append(piece);
        quiet.restart();
    }
}

// The TARGETS answer is a list of 32-bit atoms, capped at 1 MiB; trailing bytes short of four are
// ignored. All name requests are sent before any reply is awaited, which costs one round trip, and
// atoms whose names cannot be read are left out.
SelectionTransfer::Status SelectionTransfer::readTypes(QList<QByteArray>* types, int silenceMs) {
    types->clear();
    QByteArray atoms;
    if (const Status status = read(&atoms, 1 << 20, silenceMs); status != Status::Done)
        return status;
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (qsizetype at = 0; at + 4 <= atoms.size(); at += 4) {
        xcb_atom_t atom = XCB_ATOM_NONE;
        std::memcpy(&atom, atoms.constData() + at, 4);
        cookies.push_back(xcb_get_atom_name(m_x->c, atom));
    }
    for (const auto& cookie : cookies) {
        xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(m_x->c, cookie, nullptr);
        if (reply)
            types->push_back(QByteArray(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)));
        std::free(reply);
    }
    return Status::Done;
}

// xcb_connect with no display name uses DISPLAY and returns a connection object even on failure,
// which must still be disconnected. The loop walks the root list to the screen number the display
// names.
xcb_connection_t* connectToDisplay(xcb_window_t* root) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screen.rem && !xcb_connection_has_error(c); ++i)
        xcb_screen_next(&screen);
    if (xcb_connection_has_error(c) || !screen.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    *root = screen.data->root;
    return c;
}

// Requests are pipelined; the result has the same length and order as `names`, with None for each
// reply that failed.
std::vector<xcb_atom_t> internAtoms(xcb_connection_t* c, const std::vector<QByteArray>& names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const QByteArray& name : names)
        cookies.push_back(xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()));
    std::vector<xcb_atom_t> atoms;
    for (const auto& cookie : cookies) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
        std::free(reply);
    }
    return atoms;
}

// The 1x1 input-only window is never mapped; it only serves as requestor and as holder of the
// transfer property.
xcb_window_t makeHiddenWindow(xcb_connection_t* c, xcb_window_t root) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    return window;
}

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

namespace {
std::atomic<xcb_atom_t> g_xdndDrop = XCB_ATOM_NONE;
std::optional<quint32> g_foreignDropTime;

// Qt handles a foreign drop within the XdndDrop message; the message's timestamp is what the
// source finds the dropped data by.
class ForeignDrops : public QAbstractNativeEventFilter {
  public:
    // The filter only records the time and always returns false, so Qt still handles the drop
    // itself; data32[2] is the time carried by the XdndDrop message.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* m = static_cast<const xcb_client_message_event_t*>(message);
        if (m->type == g_xdndDrop && m->format == 32)
            g_foreignDropTime = m->data.data32[2];
        return false;
    }
};
} // namespace

// The static flag makes later calls do nothing. The XdndDrop atom is interned on a short-lived
// connection of its own; if that connection fails, the atom stays None.
void watchForeignDrops() {
    static bool watching = false;
    if (watching || !onX11())
        return;
    watching = true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c))
        g_xdndDrop = internAtoms(c, {"XdndDrop"})[0];
    xcb_disconnect(c);
    QCoreApplication::instance()->installNativeEventFilter(new ForeignDrops);
}

// The exchange clears the stored time, so each drop's time is handed out at most once, and a later
// call gives nullopt until another XdndDrop arrives.
std::optional<quint32> takeForeignDropTime() {
    return std::exchange(g_foreignDropTime, std::nullopt);
}

} // namespace platform
