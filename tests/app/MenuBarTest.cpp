/*
 * Checks the menu tree built by MenuBar1 against kRows, which lists every item in
 * parent-before-children order, together with its caption, shortcut and AutoEnable flag. Further
 * tests cover which items are checkable, names being unique, how Cmd and Option map to Qt
 * modifiers, the enabling pass with its per-window hook, command dispatch from window handlers to
 * application handlers, and how the tree is placed into a QMenuBar. The last two tests check the
 * file-type registry that FileTypes::_Initialize fills and the accepted-types filter built on it.
 */
#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "platform/FileTypeRegistry.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>

using platform::MenuItem;

namespace {
// One expected item. parent holds the slash-joined names of its ancestors below the bar and is
// empty for top-level menus.
struct Row {
    const char* parent;
    const char* name;
    const char* caption;
    const char* shortcut;
    // When false, the item stays disabled unless a window's enabling hook turns it on.
    bool autoEnable;
};

// The bar in order: parent path, name, caption, shortcut, AutoEnable.
const Row kRows[] = {
    {"", "FileMenu", "&File", "", true},
    {"FileMenu", "FileOpen", "Open Picture File...", "Cmd+O", true},
    {"FileMenu", "FileClose", "Close", "Cmd+W", true},
    {"FileMenu", "UntitledSeparator6", "-", "", true},
    {"FileMenu", "FileGrabScreenPicture", "Grab Screen Image...", "", true},
    {"FileMenu", "UntitledSeparator9", "-", "", true},
    {"FileMenu", "FileQuit", "Quit", "Cmd+Q", true},
    {"", "EditMenu", "&Edit", "", true},
    {"EditMenu", "EditUndo", "&Undo", "Cmd+Z", true},
    {"EditMenu", "UntitledMenu1", "-", "", true},
    {"EditMenu", "EditCut", "Cu&t", "Cmd+X", true},
    {"EditMenu", "EditCopy", "&Copy", "Cmd+C", true},
    {"EditMenu", "EditPaste", "&Paste", "Cmd+V", true},
    {"EditMenu", "EditClear", "&Delete", "", true},
    {"EditMenu", "UntitledMenu0", "-", "", true},
    {"EditMenu", "EditSelectAll", "Select &All", "Cmd+A", true},
    {"", "ImageMenu", "Image", "", true},
    {"ImageMenu", "ImageRotate", "Rotate", "", true},
    {"ImageMenu/ImageRotate", "RotateLeft", "90\u00BA Left", "", true},
    {"ImageMenu/ImageRotate", "RotateRight", "90\u00BA Right", "", true},
    {"ImageMenu/ImageRotate", "Rotate180", "180\u00BA", "", true},
    {"ImageMenu/ImageRotate", "UntitledSeparator0", "-", "", true},
    {"ImageMenu/ImageRotate", "RotateCustom", "Custom...", "", true},
    {"ImageMenu", "ImageScale", "Scale", "", true},
    {"ImageMenu/ImageScale", "Scale50", "50%", "", true},
    {"ImageMenu/ImageScale", "Scale100", "100%", "Cmd+1", true},
    {"ImageMenu/ImageScale", "Scale200", "200%", "Cmd+2", true},
    {"ImageMenu/ImageScale", "UntitledSeparator1", "-", "", true},
    {"ImageMenu/ImageScale", "ScaleCustom", "Custom...", "", true},
    {"ImageMenu", "UntitledSeparator", "-", "", true},
    {"ImageMenu", "ImageAutoAdjust", "Auto Adjust", "Cmd+L", true},
    {"ImageMenu", "UntitledSeparator5", "-", "", true},
    {"ImageMenu", "ImageAdjustBrightnessContrast", "Adjust Brightness/Contrast...", "Cmd+B", true},
    {"ImageMenu", "ImageConvertColorToGrayscale", "Convert To Grayscale", "Cmd+G", true},
    {"ImageMenu", "ImageInvert", "Invert", "Cmd+I", true},
    {"ImageMenu", "UntitledSeparator3", "-", "", true},
    {"ImageMenu", "ImageResetImage", "Revert To Original", "", true},
    {"", "ViewMenu", "View", "", true},
    {"ViewMenu", "ViewFitOnScreen", "Center in Window", "Cmd+0", true},
    {"ViewMenu", "ViewFitinWindow", "Fit in Window", "Cmd+=", true},
    {"ViewMenu", "UntitledSeparator2", "-", "", true},
    {"ViewMenu", "ViewGuides", "Guides", "Cmd+;", true},
    {"ViewMenu", "ViewClearGuides", "Clear Guides", "", true},
    {"ViewMenu", "UntitledSeparator8", "-", "", true},
    {"ViewMenu", "ViewShowGrid", "Grid", "Cmd+'", false},
    {"ViewMenu", "ViewSnapToGrid", "Snap to Grid", "", false},
    {"ViewMenu", "UntitledSeparator7", "-", "", true},
    {"ViewMenu", "ViewRulers", "Rulers", "Cmd+R", true},
    {"ViewMenu", "UntitledSeparator4", "-", "", true},
    {"ViewMenu", "ViewShowSelectionInfo", "Show Selection Info", "Cmd+Option+I", true},
    {"ViewMenu", "ViewAboutGlyphscuot", "About Glyphscout...", "", true},
    {"ViewMenu", "ViewPreferences", "Preferences", "Cmd+,", true},
    {"", "HelpMenu", "Help", "", true},
    {"HelpMenu", "HelpCheckforGlyphscoutUpdate", "Check for Glyphscout Update...", "", true},
    {"HelpMenu", "HelpEMailTechnicalSupport", "E-Mail Technical Support", "", true},
    {"HelpMenu", "HelpGlyphscoutHelp", "Glyphscout Help", "", true},
};

// Climbs parent links up to the bar without including it, prepending each name so the outermost
// menu comes first. For RotateLeft this gives "ImageMenu/ImageRotate", and for a top-level menu it
// gives "", because the first parent is already the bar.
QString pathOf(const MenuItem* item) {
    QStringList parts;
    for (const MenuItem* p = item->parentItem(); p && p != MenuBar1::instance(); p = p->parentItem())
        parts.prepend(p->name());
    return parts.join('/');
}
} // namespace

TEST(MenuBar, EveryItemInOrderWithItsCaptionShortcutAndAutoEnable) {
    const auto items = MenuBar1::instance()->descendants();
    // The sizes must match first so the index loop cannot read past kRows.
    ASSERT_EQ(items.size(), std::size(kRows));
    for (size_t i = 0; i < items.size(); ++i) {
        const Row& r = kRows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(items[i]->name(), r.name);
        EXPECT_EQ(pathOf(items[i]), r.parent);
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(r.caption));
        // Shortcuts are compared in the Cmd/Option notation the items store. Their translation to
        // Qt keys is checked separately.
        EXPECT_EQ(items[i]->keyboardShortcut(), r.shortcut);
        EXPECT_EQ(items[i]->autoEnable, r.autoEnable);
        EXPECT_TRUE(items[i]->visible());
        EXPECT_FALSE(items[i]->checked());
    }
}

TEST(MenuBar, TheViewSwitchesAreCheckableFromTheStart) {
    const std::set<QString> switches{"ViewGuides", "ViewShowGrid", "ViewSnapToGrid", "ViewRulers",
                                     "ViewShowSelectionInfo"};
    for (MenuItem* item : MenuBar1::instance()->descendants()) {
        SCOPED_TRACE(item->name().toStdString());
        // count on a set is 0 or 1, so an item must be checkable exactly when it is one of the
        // five switches.
        EXPECT_EQ(item->action()->isCheckable(), switches.count(item->name()) == 1);
    }
    // Switched off before it was ever on, an item still shows its (empty) check box.
    MenuItem fresh(QStringLiteral("Fresh"));
    // Calling setChecked, even with false, is enough to make an item checkable.
    fresh.setChecked(false);
    EXPECT_TRUE(fresh.action()->isCheckable());
    EXPECT_FALSE(fresh.checked());
}

TEST(MenuBar, NamesAreUniqueSoASearchFindsExactlyOneItem) {
    std::set<QString> seen;
    for (const MenuItem* item : MenuBar1::instance()->descendants())
        EXPECT_TRUE(seen.insert(item->name().toLower()).second) << item->name().toStdString();
    // Free accessors reach items by name through the single bar instance.
    EXPECT_EQ(HelpMenu()->name(), "HelpMenu");
    EXPECT_EQ(ViewShowSelectionInfo()->text(), "Show Selection Info");
    EXPECT_EQ(MenuBar1::instance(), MenuBar1::instance());
}

TEST(MenuBar, CommandAndOptionMapToControlAndAlt) {
    // Looks the item up by name and returns the Qt key sequence its action carries.
    auto keys = [](const char* name) { return MenuBar1::instance()->find(name)->action()->shortcut(); };
    EXPECT_EQ(keys("ImageInvert"), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(keys("ViewShowSelectionInfo"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    EXPECT_NE(keys("ImageInvert"), keys("ViewShowSelectionInfo"));
    EXPECT_EQ(keys("ViewPreferences"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(keys("ViewShowGrid"), QKeySequence(Qt::CTRL | Qt::Key_Apostrophe));
    EXPECT_TRUE(keys("ViewSnapToGrid").isEmpty());
}

TEST(MenuBar, EnablingPassLeavesNonAutoItemsToTheWindowHook) {
    QWidget window;
    // The hook is registered for a window, so the window is shown and made active before the pass
    // runs.
    window.show();
    QApplication::setActiveWindow(&window);
    MenuItem* grid = MenuBar1::instance()->find("ViewShowGrid");
    MenuItem* open = MenuBar1::instance()->find("FileOpen");
    // With an empty hook the pass works alone: AutoEnable items come on and the others stay off.
    platform::setMenuEnablingHook(&window, {});
    platform::runMenuEnablingPass(MenuBar1::instance());
    EXPECT_FALSE(grid->enabled()) << "AutoEnable false: off unless the pass turns it on";
    EXPECT_TRUE(open->enabled());

    // The hook runs after the automatic settings and overrides them both ways.
    platform::setMenuEnablingHook(&window, [grid, open] {
        grid->setEnabled(true);
        open->setEnabled(false);
    });
    platform::runMenuEnablingPass(MenuBar1::instance());
    EXPECT_TRUE(grid->enabled());
    EXPECT_FALSE(open->enabled());
    // Clears the hook before the window it belongs to goes out of scope.
    platform::setMenuEnablingHook(&window, {});
}

TEST(MenuBar, CommandsAreBoundByNameWindowFirstThenApplication) {
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    QStringList calls;
    // Registered without a window, so it is the application-level handler.
    platform::addMenuHandler("RotateCustom", [&] {
        calls << "app";
        return true;
    });
    // The window's handler runs first. Returning false passes the command on to the application
    // handler.
    platform::addMenuHandler(
        "RotateCustom",
        [&] {
            calls << "window-declines";
            return false;
        },
        &window);
    MenuBar1::instance()->find("RotateCustom")->action()->trigger();
    EXPECT_EQ(calls, QStringList({"window-declines", "app"}));
    platform::removeMenuHandlers(&window);
    // dispatchMenuCommand returns false when no handler is bound to the name.
    EXPECT_FALSE(platform::dispatchMenuCommand("Scale50")) << "nobody bound it";
}

TEST(MenuBar, ShownOnThisDesktopWithQuitInFileAboutInHelpAndPreferencesInEdit) {
    QMenuBar bar;
    // Copies the tree into a real QMenuBar, applying this desktop's placement rules.
    platform::installMenuBar(MenuBar1::instance(), &bar);
    QStringList titles;
    for (QAction* a : bar.actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "Image", "View", "Help"}));
    // Index 0 is File, 1 is Edit, 3 is View and 4 is Help.
    auto lastOf = [&](int index) { return bar.actions().at(index)->menu()->actions().last()->objectName(); };
    EXPECT_EQ(lastOf(0), "FileQuit") << "File ends with Quit, as on every desktop here";
    // Preferences, listed under View in the tree, ends up at the end of Edit, and About ends up at
    // the end of Help.
    EXPECT_EQ(lastOf(1), "ViewPreferences");
    EXPECT_EQ(lastOf(4), "ViewAboutGlyphscuot");
    // With About and Preferences moved out, Show Selection Info is what closes View.
    EXPECT_EQ(lastOf(3), "ViewShowSelectionInfo") << "View ends with Show Selection Info";
}

// ---- file types ------------------------------------------------------------------------

TEST(FileTypes, SevenNamesRegisteredWithTheirExtensions) {
    // Emptying the registry first makes sure only _Initialize's registrations are seen.
    platform::clearFileTypeRegistry();
    FileTypes::_Initialize();
    // Extension lists are stored exactly as registered, separated by semicolons and including the
    // space inside the pdf entry.
    const std::pair<const char*, const char*> expected[] = {
        {"jpeg", ".jfif;.jpe;.jpeg;.jpg"}, {"png", ".png"},      {"gif", ".gif"}, {"pict", ".pict;.pic;.pct"},
        {"tiff", ".jfx;.tif;.tiff"},       {"pdf", ".pdf; .ps"}, {"psd", ".psd"},
    };
    for (const auto& [name, extensions] : expected) {
        const platform::FileType t = platform::registeredFileType(name);
        EXPECT_EQ(t.extensions, extensions) << name;
        EXPECT_EQ(t.macType, "****");
        EXPECT_EQ(t.macCreator, "****");
    }
    EXPECT_FALSE(platform::isFileTypeRegistered("fold"));
    // fileTypeExtensions splits the stored string into separate extensions with no spaces.
    EXPECT_EQ(platform::fileTypeExtensions("pdf"), QStringList({".pdf", ".ps"}));
}

TEST(FileTypes, TheOpenFilterResolvesEveryNameWhateverTheOrder) {
    FileTypes::_Initialize();
    // The accepted list names pdf before tiff, unlike the registration order, and each name is
    // resolved through the registry.
    EXPECT_EQ(FileTypes::acceptedFileTypes, "jpeg;png;gif;pict;pdf;tiff;psd");
    for (const char* file :
         {"a.JPG", "b.jfif", "c.png", "d.gif", "e.pct", "f.tif", "g.jfx", "h.pdf", "i.ps", "j.psd"})
        EXPECT_TRUE(platform::fileMatchesTypes(file, FileTypes::acceptedFileTypes)) << file;
    EXPECT_FALSE(platform::fileMatchesTypes("notes.txt", FileTypes::acceptedFileTypes));
    // The dialog filter is built from the registered extensions as *.ext patterns.
    const QString filter = platform::fileDialogFilter(FileTypes::acceptedFileTypes, "Pictures");
    EXPECT_TRUE(filter.contains("*.pdf"));
    EXPECT_TRUE(filter.contains("*.jfx"));
}
