#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <map>
#include <optional>
#include <tuple>

namespace platform {
class Graphics;
}

// Where the parts of one selection's label chip lie: the label (labelWidth x 10), the text's
// baseline, the ink and background swatches (10 x 10), all in the same rows as the label.
struct ChipLayout {
    QString text;
    QColor label, ink, background;
    int labelX = 0, labelY = 0, labelWidth = 0;
    int textX = 0, textY = 0;
    int inkX = 0, backgroundX = 0;
    auto tied() const {
        return std::make_tuple(text, label.rgba(), ink.rgba(), background.rgba(), labelX, labelY, labelWidth,
                               textX, textY, inkX, backgroundX);
    }
    bool operator<(const ChipLayout& o) const { return tied() < o.tied(); }
};

// The label in its colour, the text in white, the two swatches with their borders.
void drawChip(platform::Graphics& g, const ChipLayout& chip, const QString& font);

// The label chips of the selections, kept between paints: the width of each text and each chip
// as a picture, made once for its text, colours and layout. A chip whose text reaches beyond the
// label's own pixels (a descender below it, an accent above) is not kept: its text must blend
// over whatever lies beneath, so it is drawn afresh.
class LabelChips {
  public:
    double width(const QString& text, const QString& font);
    // The chip as a picture to draw with its top-left on the label's; null when it must be
    // drawn afresh.
    const QImage* picture(const ChipLayout& chip, const QString& font);

  private:
    void startOver(const QString& font);

    QString m_font;
    QHash<QString, double> m_widths;
    std::map<ChipLayout, std::optional<QImage>> m_pictures;
};
