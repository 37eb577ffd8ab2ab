#include "identify/ResultsList.h"

#include "app/GlobalModule.h"
#include "identify/ServerList.h"
#include "platform/System.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QUrl>

namespace ResultsList {

QTreeWidgetItem* addRow(QTreeWidget* list, const QString& name, const QString& foundry,
                        const QString& reference, const platform::PicturePtr& preview) {
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, name);
    row->setText(1, foundry);
    row->setData(0, kReferenceRole, reference);
    if (preview)
        row->setData(0, kPreviewRole, preview->composed());
    return row;
}

QString reference(const QTreeWidgetItem* row) {
    return row ? row->data(0, kReferenceRole).toString() : QString();
}

QImage preview(const QTreeWidgetItem* row) {
    if (!row)
        return {};
    const QVariant own = row->data(0, kPreviewRole);
    if (own.canConvert<QImage>() && !own.value<QImage>().isNull())
        return own.value<QImage>();
    // Rows written with the picture as the hidden column's decoration.
    const QVariant deco = row->data(2, Qt::DecorationRole);
    if (deco.canConvert<QPixmap>())
        return deco.value<QPixmap>().toImage();
    return {};
}

QString siteSearchURL(const QString& siteAddress, const QString& reference, const QString& name) {
    if (!ServerList::isWebAddress(siteAddress))
        return {};
    return siteAddress + QStringLiteral("?ref=") + QString::fromLatin1(QUrl::toPercentEncoding(reference)) +
           QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

int typeAheadMatch(const QStringList& names, const QString& typed) {
    if (typed.isEmpty())
        return -1;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(typed, Qt::CaseInsensitive))
            return i;
    return -1;
}

PreviewPlace previewPlace(QSize picture, int rowHeight) {
    return {QPoint(5, platform::intOf(rowHeight / 2.0 - picture.height() / 2.0)), picture.width() + 12};
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (index.column() != 0) {
        RowHeightDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto* list = qobject_cast<const QTreeWidget*>(opt.widget);
    const QImage picture =
        GlobalModule::gPREF_doListSamples && list ? preview(list->itemFromIndex(index)) : QImage();
    int indent = 4;
    if (!picture.isNull()) {
        QStyle* style = opt.widget ? opt.widget->style() : nullptr;
        if (style)
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
        const PreviewPlace place = previewPlace(picture.size(), opt.rect.height());
        painter->save();
        painter->setClipRect(opt.rect);
        painter->drawImage(opt.rect.topLeft() + place.picture, picture);
        painter->restore();
        indent = place.textIndent;
    }
    QStyleOptionViewItem text(option);
    text.rect.setLeft(option.rect.left() + indent);
    RowHeightDelegate::paint(painter, text, index);
}

void setUp(QTreeWidget* list) {
    // Qt stripes from the first row with the base colour, down to the list's bottom edge.
    list->setAlternatingRowColors(true);
    QPalette p = list->palette();
    p.setColor(QPalette::Base, kStripe);
    p.setColor(QPalette::AlternateBase, Qt::white);
    list->setPalette(p);
    list->setItemDelegate(new ResultsDelegate(list));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
}

} // namespace ResultsList
