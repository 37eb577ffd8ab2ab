#pragma once

#include "pixels/Picture.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// One picture as it looks when drawn (mask and transparency turned into alpha, premultiplied),
// kept between paints. Parts are composed as they first come into view, so a large picture
// costs what has been shown of it; everything is dropped when the picture, its pixels or its
// mask change. The buffer is reused for the next picture when large enough: fresh memory is
// dear, and a slider drag makes a new picture at every step.
class ComposedPicture {
  public:
    // Starts over when `picture` is not the one kept (or has changed since).
    void use(const Picture& picture);
    // The picture kept here was changed in place within `area` (an eraser step): that part is
    // composed again and the rest kept, where use() would start over. Nothing when another
    // picture, or another state of its mask, is kept.
    void changed(const Picture& picture, QRect area);
    // Composes what `source` (clipped to the picture) still lacks; call use() first.
    void prepare(const Picture& picture, QRect source);
    // The composed pixels in the picture's coordinates; valid only where prepared.
    const QImage& image() const { return m_image; }
    // Columns of row y known to be opaque: [first, last], first > last when none.
    std::pair<int, int> opaqueRun(int y) const { return m_opaque[size_t(y)]; }
    // Frees the memory.
    void clear();

  private:
    struct Key {
        const Picture* picture = nullptr;
        qint64 imageKey = 0;
        const Picture* mask = nullptr;
        qint64 maskKey = 0;
        int transparent = 0;
        bool operator==(const Key&) const = default;
    };
    static Key keyOf(const Picture& picture);
    void compose(const Picture& picture, QRect part);

    Key m_key;
    std::unique_ptr<uchar[]> m_buffer;
    size_t m_capacity = 0;
    QImage m_image;
    std::vector<std::pair<int, int>> m_done;   // composed columns per row
    std::vector<std::pair<int, int>> m_opaque; // columns known opaque per row
};

} // namespace platform
