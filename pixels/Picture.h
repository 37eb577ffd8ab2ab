#pragma once

#include <QColor>
#include <QImage>
#include <memory>

namespace platform {

class Picture;
using PicturePtr = std::shared_ptr<Picture>;

// A 32-bit picture with an optional mask. Pictures are shared by reference: callers
// compare them by identity, so never copy one where the same object is meant.
// A mask is a grey picture of the same size: black is opaque, white transparent.
class Picture {
  public:
    // Converted to 32-bit ARGB; pass the image as an rvalue so that it converts in place.
    explicit Picture(QImage image);

    // A mask: 8-bit grey, kept in that format (a quarter of a 32-bit picture's memory).
    static PicturePtr greyMask(QImage grey);

    // A new 32-bit picture, filled with opaque white.
    static PicturePtr create(int width, int height);
    // A new picture object with the same pixels and mask. The pixels are shared until either
    // side changes them (QImage copies on write), so a copy costs no memory until then.
    PicturePtr copy() const;
    // Whether both hold the very same pixel buffer (a copy that neither side has changed yet).
    bool sharesPixelsWith(const Picture& other) const;

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    QImage& image() { return m_image; }
    const QImage& image() const { return m_image; }

    // The colour of one pixel (alpha dropped); black outside the picture.
    QColor pixel(int x, int y) const;
    void setPixel(int x, int y, QColor colour);

    // The mask, made (8-bit, all black: fully opaque) on request when the picture has none.
    PicturePtr mask(bool createIfMissing = true);
    bool hasMask() const { return m_mask != nullptr; }
    // The mask when there is one; never makes one.
    const PicturePtr& existingMask() const { return m_mask; }
    void setMask(PicturePtr mask) { m_mask = std::move(mask); }

    // 1: white pixels show as transparent.
    int transparent = 0;

    // What the picture looks like when drawn: mask and transparency turned into alpha.
    QImage composed() const;
    // Rows first .. first + count - 1 of composed(), made on their own.
    QImage composedRows(int first, int count) const;

  private:
    QImage m_image;
    PicturePtr m_mask;
};

} // namespace platform
