#include "app/PreferencesToolbar.h"

#include "resources/Resources.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QPixmap>

namespace {
// The bundle picture with its mask applied; no icon while the picture is missing.
QIcon iconOf(const platform::PicturePtr& picture) {
    if (!picture)
        return {};
    return QIcon(QPixmap::fromImage(picture->composed()));
}
} // namespace

PreferencesToolbar::PreferencesToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("PreferencesToolbar1"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    GeneralItem = addToolButton(QStringLiteral("GeneralItem"), QStringLiteral("General"), true);
    GeneralItem->setIcon(iconOf(Resources::general()));
    SearchItem = addToolButton(QStringLiteral("SearchItem"), QStringLiteral("Search"), false);
    SearchItem->setIcon(iconOf(Resources::search_options()));
    // The button of the page shown is the one that reads as pushed.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    group->addAction(GeneralItem);
    group->addAction(SearchItem);
}

QAction* PreferencesToolbar::addToolButton(const QString& name, const QString& caption, bool pushed) {
    auto* item = new QAction(caption, this);
    item->setObjectName(name);
    item->setCheckable(true);
    item->setEnabled(true);
    item->setChecked(pushed);
    item->setToolTip(QString());
    addAction(item);
    return item;
}
