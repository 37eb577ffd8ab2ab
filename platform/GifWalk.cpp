#include "platform/GifWalk.h"

#include <array>

namespace platform {

namespace {

int colourTableSize(int flags) {
    return flags >= 0 && (flags & 0x80) ? 3 * (2 << (flags & 7)) : 0;
}

int littleWord(ByteWindow& bytes, qint64 i) {
    const int low = bytes.at(i), high = bytes.at(i + 1);
    return low >= 0 && high >= 0 ? low | high << 8 : 0;
}

// Where the descriptor of a GIF's first image starts, past the extensions before it; -1 when
// the data ends or breaks first.
qint64 firstFrame(ByteWindow& bytes) {
    qint64 pos = 13 + colourTableSize(bytes.at(10));
    while (pos < bytes.size()) {
        if (bytes.at(pos) == 0x2C)
            return pos;
        if (bytes.at(pos) != 0x21)
            return -1;
        pos += 2; // extension: label, then sub-blocks
        for (int length = bytes.at(pos); length > 0; length = bytes.at(pos))
            pos += 1 + length;
        if (bytes.at(pos) != 0)
            return -1;
        ++pos;
    }
    return -1;
}

// The image data's bits, least significant first, across its sub-blocks.
class SubBlockBits {
  public:
    SubBlockBits(ByteWindow& bytes, qint64 firstBlock) : m_bytes(bytes), m_next(firstBlock) {}
    // The next code of `width` bits; -1 when the data ends first.
    int code(int width) {
        while (m_count < width) {
            const int byte = nextByte();
            if (byte < 0)
                return -1;
            m_bits |= quint32(byte) << m_count;
            m_count += 8;
        }
        const int code = int(m_bits & ((1u << width) - 1));
        m_bits >>= width;
        m_count -= width;
        return code;
    }
    // Where the sub-block after the current one starts.
    qint64 afterBlocks() {
        do {
            m_next += m_left;
            m_left = 0;
        } while (openBlock());
        return m_next;
    }

  private:
    int nextByte() {
        if (m_left == 0 && !openBlock())
            return -1;
        --m_left;
        return m_bytes.at(m_next++);
    }
    bool openBlock() {
        const int length = m_bytes.at(m_next);
        if (length <= 0)
            return false;
        ++m_next;
        m_left = length;
        return true;
    }
    ByteWindow& m_bytes;
    qint64 m_next;
    int m_left = 0;
    quint32 m_bits = 0;
    int m_count = 0;
};

// Counts the pixels the LZW codes give, as a decoder's table grows (only each entry's length
// is kept), until the frame is filled; false when the codes end, break or run out first.
bool codesFillFrame(SubBlockBits& bits, int codeSize, qint64 pixels) {
    const int clear = 1 << codeSize, end = clear + 1;
    std::array<qint64, 4096> length{};
    for (int i = 0; i < clear; ++i)
        length[i] = 1;
    int width = codeSize + 1, next = clear + 2, previous = -1;
    for (qint64 filled = 0; filled < pixels;) {
        const int code = bits.code(width);
        if (code < 0 || code == end)
            return false;
        if (code == clear) {
            width = codeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code > clear)
                return false; // nothing in the table yet
        } else {
            if (code > next)
                return false;
            if (next < 4096) {
                length[next] = length[previous] + 1;
                if (++next == 1 << width && width < 12)
                    ++width;
            }
        }
        filled += length[code];
        previous = code;
    }
    return true;
}

} // namespace

bool gifIsComplete(ByteWindow& bytes) {
    const qint64 frame = firstFrame(bytes);
    if (frame < 0)
        return false;
    const qint64 pixels = qint64(littleWord(bytes, frame + 5)) * littleWord(bytes, frame + 7);
    const qint64 codeSizeAt = frame + 10 + colourTableSize(bytes.at(frame + 9));
    const int codeSize = bytes.at(codeSizeAt);
    if (codeSize < 2 || codeSize > 8)
        return false;
    SubBlockBits bits(bytes, codeSizeAt + 1);
    if (!codesFillFrame(bits, codeSize, pixels))
        return false;
    return bytes.at(bits.afterBlocks()) == 0;
}

QSize gifCanvas(ByteWindow& bytes) {
    int width = littleWord(bytes, 6), height = littleWord(bytes, 8);
    const qint64 frame = firstFrame(bytes);
    if (frame > 0) {
        width = std::max(width, littleWord(bytes, frame + 1) + littleWord(bytes, frame + 5));
        height = std::max(height, littleWord(bytes, frame + 3) + littleWord(bytes, frame + 7));
    }
    return QSize(width, height);
}

} // namespace platform
