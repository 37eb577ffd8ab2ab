/*
 * Builds the program's menu tree over Qt actions and routes chosen commands by item name. Each
 * item owns a QAction whose trigger emits triggered and then dispatches the item's name, and a
 * parent builds its QMenu on first use. Handlers and enabling hooks sit in two process-wide lists,
 * keyed by window or marked application-wide. Both dispatch and the enabling pass fall back to the
 * command window when a modeless front window has nothing for the item. installMenuBar runs that
 * pass before each menu opens and before any shortcut is matched.
 */
#include "platform/MenuItem.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace platform {

// The action is a QObject child of this item and is destroyed with it.
MenuItem::MenuItem(const QString& name, Role role) : m_role(role), m_action(new QAction(this)) {
    setObjectName(name);
    m_action->setObjectName(name);
    // Shortcuts work from every window of the program, not only the one holding the menu bar;
    // a modal dialog still blocks them.
    m_action->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_action, &QAction::triggered, this, [this] {
        Q_EMIT triggered(this);
        dispatchMenuCommand(this->name());
    });
}

// The QMenu is built without a parent, so it is deleted here by hand.
MenuItem::~MenuItem() {
    delete m_menu;
}

void MenuItem::setText(const QString& text) {
    m_text = text;
    // Separator state follows the caption on every call, so replacing "-" with a real caption
    // makes the item a normal action again.
    m_action->setSeparator(text == QLatin1String("-"));
    // A separator draws as a line; its "-" caption would show beside it.
    m_action->setText(text == QLatin1String("-") ? QString() : text);
    if (m_menu)
        m_menu->setTitle(text);
}

void MenuItem::setKeyboardShortcut(const QString& shortcut) {
    m_shortcut = shortcut;
    m_action->setShortcut(QKeySequence(qtShortcutFor(shortcut)));
}

bool MenuItem::enabled() const {
    return m_action->isEnabled();
}
void MenuItem::setEnabled(bool on) {
    m_action->setEnabled(on);
    // A submenu's entry in its parent is its menuAction, not m_action, so both are set; setVisible
    // does the same.
    if (m_menu)
        m_menu->menuAction()->setEnabled(on);
}
bool MenuItem::checked() const {
    return m_action->isChecked();
}
void MenuItem::setCheckable(bool on) {
    m_action->setCheckable(on);
}
bool MenuItem::checkable() const {
    return m_action->isCheckable();
}
void MenuItem::setChecked(bool on) {
    // The item is made checkable first, since Qt only checks checkable actions.
    m_action->setCheckable(true);
    m_action->setChecked(on);
}
bool MenuItem::visible() const {
    return m_action->isVisible();
}
void MenuItem::setVisible(bool on) {
    m_action->setVisible(on);
    if (m_menu)
        m_menu->menuAction()->setVisible(on);
}

// The child also becomes a QObject child, so deleting an item deletes its subtree; a QMenu that
// menu() has already built does not gain the child.
void MenuItem::append(MenuItem* child) {
    child->setParent(this);
    child->m_parent = this;
    m_children.push_back(child);
}

MenuItem* MenuItem::child(const QString& name) const {
    for (MenuItem* c : m_children)
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

MenuItem* MenuItem::find(const QString& name) {
    if (this->name().compare(name, Qt::CaseInsensitive) == 0)
        return this;
    for (MenuItem* c : m_children)
        if (MenuItem* hit = c->find(name))
            return hit;
    return nullptr;
}

std::vector<MenuItem*> MenuItem::descendants() const {
    std::vector<MenuItem*> out;
    for (MenuItem* c : m_children) {
        out.push_back(c);
        auto below = c->descendants();
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// Returns null for an item without children, and callers use that to tell an action from a
// submenu. Enabled and visible are copied once here, and the setters keep them in step afterwards.
QMenu* MenuItem::menu() {
    if (!m_menu && !m_children.empty()) {
        m_menu = new QMenu(m_text);
        m_menu->setObjectName(name());
        m_menu->menuAction()->setEnabled(m_action->isEnabled());
        m_menu->menuAction()->setVisible(m_action->isVisible());
        for (MenuItem* c : m_children) {
            if (c->role() != Role::Normal)
                continue; // placed by installMenuBar
            if (QMenu* sub = c->menu())
                m_menu->addMenu(sub);
            else
                m_menu->addAction(c->action());
        }
    }
    return m_menu;
}

QString qtShortcutFor(const QString& shortcut) {
    QString s = shortcut;
    s.replace(QLatin1String("Cmd"), QLatin1String("Ctrl"));
    s.replace(QLatin1String("Option"), QLatin1String("Alt"));
    return s;
}

namespace {
// A null window marks an application-wide handler. Because window is a QPointer, an entry whose
// window was destroyed reads null but keeps app false.
struct Binding {
    QString name;
    MenuHandler handler;
    QPointer<QWidget> window;
    bool app;
};
std::vector<Binding>& bindings() {
    static std::vector<Binding> b;
    return b;
}
struct Hook {
    QPointer<QWidget> window;
    std::function<void()> fn;
};
std::vector<Hook>& hooks() {
    static std::vector<Hook> h;
    return h;
}

QPointer<QWidget>& commandWindow() {
    static QPointer<QWidget> w;
    return w;
}

QWidget* frontWindow() {
    if (QWidget* w = QApplication::activeWindow())
        return w;
    // Without a window manager (offscreen) nothing is active: take the top visible window.
    const auto tops = QApplication::topLevelWidgets();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if ((*it)->isVisible() && (*it)->isWindow() && !qobject_cast<QMenu*>(*it))
            return *it;
    return nullptr;
}

class ShortcutPass : public QObject {
  public:
    explicit ShortcutPass(MenuItem* root) : QObject(root), m_root(root) {}
    // Runs the enabling pass before Qt matches a shortcut, so a shortcut sees current enabled
    // states; returning false lets the event go on.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride)
            runMenuEnablingPass(m_root);
        return false;
    }

  private:
    MenuItem* m_root;
};
} // namespace

void addMenuHandler(const QString& itemName, MenuHandler handler, QWidget* window) {
    bindings().push_back({itemName, std::move(handler), window, window == nullptr});
}

void removeMenuHandlers(QWidget* window) {
    // This also drops window-bound entries whose window is gone, which now read as null.
    std::erase_if(bindings(),
                  [window](const Binding& b) { return !b.app && (b.window == window || !b.window); });
}

void setCommandWindow(QWidget* window) {
    commandWindow() = window;
}

namespace {
bool bindsItem(QWidget* window, const QString& itemName) {
    for (const auto& b : bindings())
        if (!b.app && b.window == window && b.name.compare(itemName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool hasHook(QWidget* window) {
    for (const auto& h : hooks())
        if (h.window == window)
            return true;
    return false;
}

// A modeless window that binds nothing (or not this item) passes it to the command window.
QWidget* windowFor(const QString& itemName) {
    QWidget* front = frontWindow();
    QWidget* main = commandWindow();
    if (front && main && front != main && !front->isModal() && !bindsItem(front, itemName))
        return main;
    return front;
}
} // namespace

bool dispatchMenuCommand(const QString& itemName) {
    QWidget* front = windowFor(itemName);
    const auto copy = bindings(); // a handler may bind or unbind
    // The front window's handlers go first; the first one that returns true ends the search, and
    // one that returns false lets the next one try.
    for (const auto& b : copy)
        if (!b.app && b.window && b.window == front && b.name.compare(itemName, Qt::CaseInsensitive) == 0 &&
            b.handler())
            return true;
    for (const auto& b : copy)
        if (b.app && b.name.compare(itemName, Qt::CaseInsensitive) == 0 && b.handler())
            return true;
    return false;
}

void setMenuEnablingHook(QWidget* window, std::function<void()> hook) {
    // Each window has at most one hook, so a new hook replaces the old one. Hooks of destroyed
    // windows are dropped, and an empty hook only removes.
    std::erase_if(hooks(), [window](const Hook& h) { return h.window == window || !h.window; });
    if (hook)
        hooks().push_back({window, std::move(hook)});
}

void runMenuEnablingPass(MenuItem* root) {
    // Every item is reset to its autoEnable value first, so a hook only changes what differs.
    for (MenuItem* item : root->descendants())
        item->setEnabled(item->autoEnable);
    QWidget* front = frontWindow();
    // A front window with no hook hands the pass to the command window, unless that front window
    // is modal.
    if (front && !hasHook(front) && !front->isModal() && commandWindow())
        front = commandWindow();
    const auto copy = hooks();
    for (const auto& h : copy)
        if (h.window && h.window == front)
            h.fn();
}

void installMenuBar(MenuItem* root, QMenuBar* bar) {
    QMenu* first = nullptr;
    QMenu* second = nullptr;
    QMenu* last = nullptr;
    for (MenuItem* top : root->children()) {
        QMenu* m = top->menu();
        if (!m)
            continue;
        bar->addMenu(m);
        QObject::connect(m, &QMenu::aboutToShow, root, [root] { runMenuEnablingPass(root); });
        // Tracks the first, second and last menus that exist. For example, File, Edit and Help
        // give second = Edit and last = Help.
        second = first ? (second ? second : m) : nullptr;
        first = first ? first : m;
        last = m;
    }
    // No application menu here: About ends the last menu (Help), Preferences the second (Edit).
    for (MenuItem* item : root->descendants()) {
        QMenu* target = item->role() == MenuItem::Role::About         ? last
                        : item->role() == MenuItem::Role::Preferences ? second
                                                                      : nullptr;
        // With a single menu, second is null and Preferences is not placed; an action already in
        // its target is not added twice.
        if (!target || target->actions().contains(item->action()))
            continue;
        target->addSeparator();
        target->addAction(item->action());
    }
    // The filter is installed once, so later calls keep the pass running on the first root.
    static bool filterInstalled = false;
    if (!filterInstalled) {
        qApp->installEventFilter(new ShortcutPass(root));
        filterInstalled = true;
    }
}

} // namespace platform
