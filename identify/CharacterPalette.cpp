#include "identify/CharacterPalette.h"

#include <QGridLayout>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace CharacterPalette {

namespace {
std::function<QString()> gFinder;
} // namespace

QString desktopPicker() {
    if (gFinder)
        return gFinder();
    for (const char* name : {"gnome-characters", "gucharmap", "kcharselect"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

void setPickerFinder(std::function<QString()> finder) {
    gFinder = std::move(finder);
}

QDialog* show(QWidget* parent, std::function<void(const QString&)> insert) {
    const QString picker = desktopPicker();
    // The desktop's picker puts characters on the clipboard; the user pastes them.
    if (!picker.isEmpty() && QProcess::startDetached(picker, {}))
        return nullptr;
    auto* grid = new QDialog(parent, Qt::Tool);
    grid->setAttribute(Qt::WA_DeleteOnClose);
    grid->setWindowTitle(QStringLiteral("Character Palette"));
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    for (int i = 0; i < letters.size(); ++i) {
        auto* key = new QPushButton(letters.mid(i, 1), grid);
        key->setObjectName(QStringLiteral("key_") + letters.mid(i, 1));
        key->setFixedSize(26, 24);
        key->setFocusPolicy(Qt::NoFocus);
        QObject::connect(key, &QPushButton::clicked, grid, [insert, t = letters.mid(i, 1)] { insert(t); });
        layout->addWidget(key, i / 13, i % 13);
    }
    // Closed, it leaves the keys with whatever window the window system picks next: they go
    // back to the window it was opened over.
    if (parent)
        QObject::connect(grid, &QDialog::finished, parent, [parent] {
            if (parent->isVisible())
                parent->activateWindow();
        });
    grid->show();
    return grid;
}

} // namespace CharacterPalette
