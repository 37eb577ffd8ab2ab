#pragma once

#include <QByteArray>
#include <QList>
#include <memory>
#include <optional>

namespace platform {

// One read of an X selection (the clipboard, or a drop's data) over an X connection of its
// own. Qt reads a selection on the window's thread and waits there until the owner has sent
// everything or fails; this read waits on whichever thread calls read(), a worker.
class SelectionTransfer {
  public:
    enum class Status { Done, Failed, TooLarge, Cancelled };

    // Sends the request at once, for the selection's content as `target` (a MIME type); a
    // drop's source may forget its data as soon as the drop has ended. `time` is the event's
    // X timestamp (0 for the current time). Null when there is no X display to ask.
    static std::shared_ptr<SelectionTransfer> request(const QByteArray& selection, const QByteArray& target,
                                                      quint32 time);
    ~SelectionTransfer();
    SelectionTransfer(const SelectionTransfer&) = delete;
    SelectionTransfer& operator=(const SelectionTransfer&) = delete;

    // Waits for the owner's answer and reads all of it, in pieces when the owner sends it so.
    // TooLarge as soon as the owner announces or sends more than `limit` bytes; Failed when
    // it refuses, goes away or stays silent for `silenceMs`; Cancelled when the worker job
    // that reads is cancelled. One read per transfer.
    Status read(QByteArray* bytes, qint64 limit, int silenceMs = 5000);
    // The same for a request of the target TARGETS: the names of the types the owner offers.
    Status readTypes(QList<QByteArray>* types, int silenceMs = 5000);

    struct Connection;

  private:
    explicit SelectionTransfer(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_x;
};

// True when the program's windows are on an X server (Qt's xcb platform).
bool onX11();

// Watches for drops that other programs make on this program's windows and keeps the drop's
// X timestamp, which their data must be asked for with. Installed once, on the window thread.
void watchForeignDrops();
// The X timestamp of the foreign drop being handled, once; nullopt when the drop came from
// this program (its data is here already).
std::optional<quint32> takeForeignDropTime();

} // namespace platform
