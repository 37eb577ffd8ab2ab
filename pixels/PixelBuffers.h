#pragma once

#include <QImage>

namespace platform {

// A new, uninitialised picture-sized image, as QImage(size, format) makes one, over a buffer
// that an image of the same size let go of, where there is one. New memory costs a page fault
// per 4 KB page on first touch, more than a whole pass of a filter: a new buffer is a mapping
// in huge pages where the kernel offers them, its pages faulted in by threads of their own
// while its first writer begins. The buffers of large images go back to a small pool when
// their last image goes, whatever thread that is on; the pool keeps the most recently let go,
// for a short while only: a burst of commands reuses them, and a picture at rest holds nothing
// beside its own pixels.
// Small images are plain QImages. Null when there is no room.
// `writer` says who writes a new buffer first: one thread, row after row (a decoder, a
// painter), beside which threads of the pool fault its pages in; or threads each writing a
// band of rows, whose own first touches fault them in, each in parallel with the others.
enum class FirstWriter { OneThread, Bands };
QImage recycledImage(QSize size, QImage::Format format, FirstWriter writer = FirstWriter::OneThread);

// A copy of the image over a buffer as recycledImage() gives, its rows copied in bands across
// cores, with the image's resolution, offset, colour space and texts. Null when there is no room.
QImage recycledCopy(const QImage& image);
// What describes a picture beside its pixels (resolution, offset, colour space, texts), from
// `image` onto `out`.
void copyDescription(QImage& out, const QImage& image);

// Huge pages the kernel has free now (its free blocks of 2 MB and more); -1 when unknown. A new
// buffer is advised into huge pages only as far as there are free ones: where there are none,
// its first touches would wait while the kernel compacts memory to make them.
qint64 freeHugePages();

// Frees the buffers the pool holds idle, before it returns: a worker's call (an unmap waits for
// the process's map lock).
void releaseIdleBuffers();

// How long a buffer stays idle before it is freed.
constexpr int kIdleBufferMs = 4000;
void setIdleBufferMsForTesting(int ms);

// Idle buffers, and those on their way back to the system.
int idleBuffersForTesting();

// The length of the mapping that holds the pixels of an image from `recycledImage` (only).
qint64 mappedBytesForTesting(const QImage& image);

} // namespace platform
