#include "app/ResultsRowHeight.h"

#include <QTreeWidget>

void setDefaultRowHeight(QTreeWidget* list, int height) {
    if (!list)
        return;
    list->setProperty("defaultRowHeight", height);
    list->setUniformRowHeights(true);
    list->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(height));
}
