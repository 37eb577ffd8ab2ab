// Typesets a guide written in Markdown as an A4 PDF document: headings in the program's
// accent colour, tips set off on a tinted ground, tables ruled, and a footer on every page.
//
//   make_guides <guide.md> <output.pdf>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <cstdio>
#include <vector>

namespace {

// kAccent colours headings, kRule the table borders and footer rule, kTipGround the tips and table
// header cells, and kMuted the footer text.
const QColor kAccent(0x1f, 0x3f, 0x8f);
const QColor kRule(0xc9, 0xd3, 0xe3);
const QColor kTipGround(0xee, 0xf3, 0xfb);
const QColor kMuted(0x5a, 0x64, 0x73);
const QString kFamily = QStringLiteral("DejaVu Sans");

struct HeadingStyle {
    qreal pointSize;
    qreal spaceAbove;
    qreal spaceBelow;
};

// Level 1 is 24 pt with nothing above it and level 2 is 15 pt. Level 3 and any deeper level share
// 11.5 pt.
HeadingStyle headingStyle(int level) {
    switch (level) {
    case 1:
        return {24, 0, 10};
    case 2:
        return {15, 16, 5};
    default:
        return {11.5, 10, 3};
    }
}

void styleHeading(QTextBlock block, int level) {
    const HeadingStyle style = headingStyle(level);
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    format.setTopMargin(style.spaceAbove);
    format.setBottomMargin(style.spaceBelow);
    // A heading keeps its first lines on the page of what follows.
    format.setNonBreakableLines(true);
    format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    cursor.setBlockFormat(format);
    // The importer sizes headings by a relative adjustment that outranks any point size:
    // it has to go, fragment by fragment, since a merge cannot remove a property.
    struct Span {
        int from, to;
        QTextCharFormat chars;
    };
    // Spans are gathered first and applied afterwards, because setting a char format can merge or
    // split the fragments the iterator walks.
    std::vector<Span> spans;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        QTextCharFormat chars = fragment.charFormat();
        chars.clearProperty(QTextFormat::FontSizeAdjustment);
        chars.setFontPointSize(style.pointSize);
        // Level 1 is light and every other level bold. Only level 3 is black, so levels 1, 2 and 4
        // or more take the accent.
        chars.setFontWeight(level == 1 ? QFont::Light : QFont::Bold);
        chars.setForeground(level == 3 ? QColor(Qt::black) : kAccent);
        spans.push_back({fragment.position(), fragment.position() + fragment.length(), chars});
    }
    for (const Span& span : spans) {
        QTextCursor range(block);
        range.setPosition(span.from);
        range.setPosition(span.to, QTextCursor::KeepAnchor);
        // setCharFormat replaces the range's format instead of merging into it, so the cleared
        // adjustment stays cleared.
        range.setCharFormat(span.chars);
    }
}

// Every block that is not a heading passes through here, including list items and the blocks
// inside table cells. Lines are set at 135 percent, and a bottom margin under 5 is raised to 5
// while a larger one is kept.
void styleBody(QTextBlock block) {
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    format.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
    if (format.bottomMargin() < 5)
        format.setBottomMargin(5);
    if (format.property(QTextFormat::BlockQuoteLevel).toInt() > 0) {
        // Tips: a tinted ground instead of the quote's indent.
        format.setBackground(kTipGround);
        format.setLeftMargin(8);
        format.setRightMargin(8);
        // A tip's own margins replace the minimum set above: 4 above and 8 below.
        format.setTopMargin(4);
        format.setBottomMargin(8);
        format.setIndent(0);
        format.setProperty(QTextFormat::BlockQuoteLevel, 0);
        format.setProperty(QTextFormat::BlockIndent, 0);
    }
    cursor.setBlockFormat(format);
}

// Walks the child frames of each frame and recurses into every child, so tables nested inside
// other frames or tables are styled too.
void styleTables(QTextFrame* frame) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        QTextFrame* child = it.currentFrame();
        if (!child)
            continue;
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(0.6);
            format.setBorderBrush(kRule);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(4);
            format.setCellSpacing(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setTopMargin(4);
            format.setBottomMargin(10);
            // One header row lets the layout repeat the first row at the top of each page a table
            // crosses.
            format.setHeaderRowCount(1);
            table->setFormat(format);
            for (int column = 0; column < table->columns(); ++column) {
                // The first row's cells get the tip tint, marking them as the header.
                QTextTableCell cell = table->cellAt(0, column);
                QTextCharFormat head = cell.format();
                head.setBackground(kTipGround);
                cell.setFormat(head);
            }
        }
        styleTables(child);
    }
}

void style(QTextDocument& doc) {
    // Headings are styled by their level, and everything else as body text. Tables come after, so
    // their borders and header tint are set last.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level > 0)
            styleHeading(block, level);
        else
            styleBody(block);
    }
    styleTables(doc.rootFrame());
}

// The layout knows no "keep with next": a heading that ends a page starts the next one.
// Each move shifts what follows, so the pass repeats until nothing moves.
void keepHeadingsWithText(QTextDocument& doc, qreal pageHeight) {
    // A block's page is its top divided by pageHeight. With pageHeight 3000, a heading at 2950 is
    // on page 0, and if the next block's first line ends at 3040 it is on page 1, so the heading
    // is pushed to page 1. Headings that already break before are skipped, so each pass marks a
    // new one and the loop ends.
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (bool moved = true; moved;) {
        moved = false;
        // The last block is never checked, since it has nothing after it.
        for (QTextBlock block = doc.begin(); block.isValid() && block.next().isValid();
             block = block.next()) {
            if (block.blockFormat().headingLevel() == 0 ||
                block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                continue;
            const QRectF heading = layout->blockBoundingRect(block);
            const QTextBlock next = block.next();
            const QTextLayout* text = next.layout();
            // A following block with no laid-out lines counts as having a first line of height 0.
            const qreal firstLine = text && text->lineCount() > 0 ? text->lineAt(0).height() : 0;
            const QRectF following = layout->blockBoundingRect(next);
            const int headingPage = int(heading.top() / pageHeight);
            if (int((following.top() + firstLine) / pageHeight) == headingPage)
                continue;
            QTextBlockFormat format = block.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
            moved = true;
            // Positions after the change are stale, so the scan starts over from the top.
            break;
        }
    }
}

// Returns the first level-1 heading, trimmed, or an empty string when there is none; main refuses
// such a guide.
QString titleOf(const QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() == 1)
            return block.text().trimmed();
    return {};
}

bool typeset(QTextDocument& doc, QIODevice* out) {
    QPdfWriter writer(out);
    // At 300 dots per inch, every length below is in 1/300-inch device units. width() and height()
    // give the area inside the margins.
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 18, 20, 14), QPageLayout::Millimeter));
    const QString title = titleOf(doc);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Glyphscout"));

    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const qreal width = writer.width();
    const qreal height = writer.height();
    // 0.45 × 300 = 135 device units.
    const qreal footer = writer.resolution() * 0.45; // about 11 mm
    // The layout is measured on the PDF device, so the line breaks match what is painted.
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDocumentMargin(0);
    // The document's pages are the margin area less the footer, so page n is the band from n ×
    // body to (n + 1) × body.
    doc.setPageSize(QSizeF(width, height - footer));
    const qreal body = height - footer;
    // Moving headings can add pages, so pages are counted only after it.
    keepHeadingsWithText(doc, body);
    const int pages = doc.pageCount();

    QFont small(kFamily);
    small.setPointSizeF(8);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.save();
        // Shifting up by page × body and drawing only that band puts each band at the top of its
        // own sheet.
        painter.translate(0, -page * body);
        doc.drawContents(&painter, QRectF(0, page * body, width, body));
        painter.restore();

        // The rule sits 0.6 × 135 = 81 units above the bottom, which is 54 units below the body.
        const qreal ruleY = height - footer * 0.6;
        // A pen of 300 / 150 = 2 units is 1/150 inch wide.
        painter.setPen(QPen(kRule, writer.resolution() / 150.0));
        painter.drawLine(QPointF(0, ruleY), QPointF(width, ruleY));
        painter.setFont(small);
        painter.setPen(kMuted);
        // The title on the left and the page count on the right are both centred in height in the
        // strip below the rule.
        const QRectF line(0, ruleY, width, height - ruleY);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    }
    // end() reports whether the PDF was finished and written out.
    return painter.end();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_guides <guide.md> <output.pdf>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    // Text mode converts line endings as the file is read.
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "make_guides: %s: %s\n", argv[1], qPrintable(source.errorString()));
        return 1;
    }
    QTextDocument doc;
    // The default font is set before the import, so unstyled text comes in at 10 pt.
    QFont base(kFamily);
    base.setPointSizeF(10);
    doc.setDefaultFont(base);
    doc.setMarkdown(QString::fromUtf8(source.readAll()));
    // The title goes into the PDF's metadata and onto every footer, so a guide without one is
    // refused before anything is written.
    if (titleOf(doc).isEmpty()) {
        std::fprintf(stderr, "make_guides: %s has no title (a first-level heading)\n", argv[1]);
        return 1;
    }
    style(doc);
    // Written aside and moved in place at the end: a failed run leaves no half document
    // that the build would take for done.
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    // commit runs only after a non-empty typeset. On any failure the file is never committed, and
    // the output path is left as it was.
    if (!out.open(QIODevice::WriteOnly) || !typeset(doc, &out) || out.size() == 0 || !out.commit()) {
        std::fprintf(stderr, "make_guides: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
