#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

// One item of the program's menu tree, found by name. A menu is an item with children.
// The caption "-" makes a separator and "&" marks a mnemonic. Shortcuts are written
// "Cmd+O", "Cmd+Option+I": Command stands for Ctrl and Option for Alt.
class MenuItem : public QObject {
    Q_OBJECT
  public:
    // Where the item shows on this desktop: About in Help, Preferences in Edit.
    enum class Role { Normal, About, Preferences };

    MenuItem(const QString& name, Role role = Role::Normal);
    ~MenuItem() override;

    QString name() const { return objectName(); }
    Role role() const { return m_role; }
    QString text() const { return m_text; }
    void setText(const QString& text);
    QString keyboardShortcut() const { return m_shortcut; }
    void setKeyboardShortcut(const QString& shortcut);
    bool autoEnable = true;
    bool enabled() const;
    void setEnabled(bool on);
    bool checked() const;
    // An item that is ever checked shows its check box from the start, unchecked too.
    void setCheckable(bool on);
    bool checkable() const;
    void setChecked(bool on);
    bool visible() const;
    void setVisible(bool on);
    bool isSeparator() const { return m_text == QLatin1String("-"); }

    void append(MenuItem* child);
    const std::vector<MenuItem*>& children() const { return m_children; }
    MenuItem* parentItem() const { return m_parent; }
    // A direct child of that name, or null.
    MenuItem* child(const QString& name) const;
    // This item or any item below it of that name (case-insensitive), or null.
    MenuItem* find(const QString& name);
    // Every item below this one, depth first in menu order.
    std::vector<MenuItem*> descendants() const;

    QAction* action() const { return m_action; }
    // The Qt menu of an item with children; built on first use.
    QMenu* menu();

  Q_SIGNALS:
    void triggered(platform::MenuItem* item);

  private:
    Role m_role;
    QString m_text;
    QString m_shortcut;
    QAction* m_action;
    QMenu* m_menu = nullptr;
    MenuItem* m_parent = nullptr;
    std::vector<MenuItem*> m_children;
};

// The key sequence of the program's shortcut notation, "Cmd+Option+I" -> Ctrl+Alt+I.
QString qtShortcutFor(const QString& shortcut);

// Commands bound by item name. A window's handlers come first while it is active, then
// the application's. A handler returns whether it took the command.
using MenuHandler = std::function<bool()>;
void addMenuHandler(const QString& itemName, MenuHandler handler, QWidget* window = nullptr);
void removeMenuHandlers(QWidget* window);
// The document window: it takes the commands and runs the enabling pass while a window of
// its own (a splash, a welcome window) is in front that binds nothing for the item.
void setCommandWindow(QWidget* window);
// Runs the handlers for the item as a choice of it would; false when nobody took it.
bool dispatchMenuCommand(const QString& itemName);

// The menu-enabling pass: every item gets Enabled := AutoEnable, then the active window's
// hook may change any item. It runs before a menu opens and before a shortcut is tried.
void setMenuEnablingHook(QWidget* window, std::function<void()> hook);
void runMenuEnablingPass(MenuItem* root);
// Fills a Qt menu bar with the tree's menus and keeps it in step with the tree.
void installMenuBar(MenuItem* root, QMenuBar* bar);

} // namespace platform
