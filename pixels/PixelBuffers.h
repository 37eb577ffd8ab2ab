#pragma once

#include <QImage>

namespace platform {

// A new, uninitialised picture-sized image, as QImage(size, format) makes one, over a buffer
// that an image of the same size let go of, where there is one. New memory costs a page fault
// per 4 KB page on first touch, more than a whole pass of a filter, so the buffers of large
// images go back to a small pool when their last image goes, whatever thread that is on; the
// pool keeps the most recently let go.
// Small images are plain QImages. Null when there is no room.
QImage recycledImage(QSize size, QImage::Format format);

// Taken where a spare is asked for; a release of the idle buffers after it voids the ask.
quint64 spareTicket();

// Makes sure one buffer for an image of this size and format waits idle, its pages already
// in memory, so that the next command on a picture of that size need not wait for them, unless
// the idle buffers were released since `ticket` was taken (the picture was closed). Runs on
// the calling thread: call it from a worker, after the pictures a command replaced are let go.
void prepareSpareBuffer(QSize size, QImage::Format format, quint64 ticket);

// Frees the buffers the pool holds idle.
void releaseIdleBuffers();

int idleBuffersForTesting();

} // namespace platform
