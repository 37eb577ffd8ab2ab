/*
 * Builds the application's single menu bar as a tree of named menu items. The constructor runs the
 * five section builders in a fixed order, and each one adds items through add, which finds the
 * parent by walking child names from the bar. Items are appended in call order, so the order on
 * screen is the order of the calls, and a parent menu must be added before anything below it.
 * HelpMenu and ViewShowSelectionInfo look items up by name for the start-up code and for the
 * preferences.
 */
#include "app/MenuBar1.h"

// A function-local static, built on first call and never deleted; startupRoutine calls it before
// the menu handlers are registered.
MenuBar1* MenuBar1::instance() {
    static MenuBar1* bar = new MenuBar1;
    return bar;
}

MenuBar1::MenuBar1() : platform::MenuItem(QStringLiteral("MenuBar1")) {
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
}

// parentPath: "" for the bar, a menu's name, or "ImageMenu/ImageRotate" for a submenu.
void MenuBar1::add(const char* parentPath, const char* name, const QString& caption, const char* shortcut,
                   bool autoEnable, Role role) {
    // The name is what the menu handlers and find use; the caption is only the visible text.
    auto* item = new platform::MenuItem(QString::fromLatin1(name), role);
    item->autoEnable = autoEnable;
    item->setText(caption);
    // An omitted shortcut is nullptr and sets nothing, while "" is not null and is passed on as an
    // empty shortcut.
    if (shortcut)
        item->setKeyboardShortcut(QString::fromLatin1(shortcut));
    platform::MenuItem* parent = this;
    // "ImageMenu/ImageRotate" splits into two steps, each looked up with child, so both must
    // already have been added. "" gives no steps and appends to the bar itself.
    for (const QString& step : QString::fromLatin1(parentPath).split('/', Qt::SkipEmptyParts))
        parent = parent->child(step);
    parent->append(item);
}

void MenuBar1::Untitled0() {
    add("", "FileMenu", "&File", "");
    add("FileMenu", "FileOpen", "Open Picture File...", "Cmd+O");
    add("FileMenu", "FileClose", "Close", "Cmd+W");
    add("FileMenu", "UntitledSeparator6", "-");
    add("FileMenu", "FileGrabScreenPicture", "Grab Screen Image...", "");
    // Quit lived in the application menu; this desktop has none, and its programs keep it here.
    add("FileMenu", "UntitledSeparator9", "-");
    add("FileMenu", "FileQuit", "Quit", "Cmd+Q");
}

void MenuBar1::Untitled1() {
    add("", "EditMenu", "&Edit", "");
    add("EditMenu", "EditUndo", "&Undo", "Cmd+Z");
    add("EditMenu", "UntitledMenu1", "-");
    add("EditMenu", "EditCut", "Cu&t", "Cmd+X");
    add("EditMenu", "EditCopy", "&Copy", "Cmd+C");
    add("EditMenu", "EditPaste", "&Paste", "Cmd+V");
    add("EditMenu", "EditClear", "&Delete", "");
    add("EditMenu", "UntitledMenu0", "-");
    add("EditMenu", "EditSelectAll", "Select &All", "Cmd+A");
}

void MenuBar1::Untitled2() {
    const QString o = QStringLiteral("\u00BA"); // the Rotate captions use the ordinal sign
    add("", "ImageMenu", "Image", "");
    // Rotate and Scale are called without a shortcut argument, so add gets nullptr and sets no
    // shortcut.
    add("ImageMenu", "ImageRotate", "Rotate");
    add("ImageMenu/ImageRotate", "RotateLeft", "90" + o + " Left", "");
    add("ImageMenu/ImageRotate", "RotateRight", "90" + o + " Right", "");
    add("ImageMenu/ImageRotate", "Rotate180", "180" + o, "");
    add("ImageMenu/ImageRotate", "UntitledSeparator0", "-");
    add("ImageMenu/ImageRotate", "RotateCustom", "Custom...", "");
    add("ImageMenu", "ImageScale", "Scale");
    add("ImageMenu/ImageScale", "Scale50", "50%", "");
    add("ImageMenu/ImageScale", "Scale100", "100%", "Cmd+1");
    add("ImageMenu/ImageScale", "Scale200", "200%", "Cmd+2");
    add("ImageMenu/ImageScale", "UntitledSeparator1", "-");
    add("ImageMenu/ImageScale", "ScaleCustom", "Custom...", "");
    add("ImageMenu", "UntitledSeparator", "-");
    add("ImageMenu", "ImageAutoAdjust", "Auto Adjust", "Cmd+L");
    add("ImageMenu", "UntitledSeparator5", "-");
    add("ImageMenu", "ImageAdjustBrightnessContrast", "Adjust Brightness/Contrast...", "Cmd+B");
    add("ImageMenu", "ImageConvertColorToGrayscale", "Convert To Grayscale", "Cmd+G");
    add("ImageMenu", "ImageInvert", "Invert", "Cmd+I");
    add("ImageMenu", "UntitledSeparator3", "-");
    add("ImageMenu", "ImageResetImage", "Revert To Original", "");
}

void MenuBar1::Untitled3() {
    add("", "ViewMenu", "View", "");
    add("ViewMenu", "ViewFitOnScreen", "Center in Window", "Cmd+0");
    add("ViewMenu", "ViewFitinWindow", "Fit in Window", "Cmd+=");
    add("ViewMenu", "UntitledSeparator2", "-");
    add("ViewMenu", "ViewGuides", "Guides", "Cmd+;");
    add("ViewMenu", "ViewClearGuides", "Clear Guides", "");
    add("ViewMenu", "UntitledSeparator8", "-");
    // The grid items are the only ones added with autoEnable false.
    add("ViewMenu", "ViewShowGrid", "Grid", "Cmd+'", false);
    add("ViewMenu", "ViewSnapToGrid", "Snap to Grid", "", false);
    add("ViewMenu", "UntitledSeparator7", "-");
    add("ViewMenu", "ViewRulers", "Rulers", "Cmd+R");
    add("ViewMenu", "UntitledSeparator4", "-");
    add("ViewMenu", "ViewShowSelectionInfo", "Show Selection Info", "Cmd+Option+I");
    // The only items given a role other than Normal. Their names match handlers that
    // startupRoutine registers.
    add("ViewMenu", "ViewAboutGlyphscuot", "About Glyphscout...", "", true, Role::About);
    add("ViewMenu", "ViewPreferences", "Preferences", "Cmd+,", true, Role::Preferences);
    // The view switches show their check box, empty while off, before they are first used.
    for (const char* name :
         {"ViewGuides", "ViewShowGrid", "ViewSnapToGrid", "ViewRulers", "ViewShowSelectionInfo"})
        child(QStringLiteral("ViewMenu"))->child(QString::fromLatin1(name))->setCheckable(true);
}

void MenuBar1::Untitled4() {
    add("", "HelpMenu", "Help", "");
    // These three names match handlers registered in startupRoutine. Event_Open hides
    // HelpGlyphscoutHelp by this name when the system version is 10.6 or above.
    add("HelpMenu", "HelpCheckforGlyphscoutUpdate", "Check for Glyphscout Update...", "");
    add("HelpMenu", "HelpEMailTechnicalSupport", "E-Mail Technical Support", "");
    add("HelpMenu", "HelpGlyphscoutHelp", "Glyphscout Help", "");
}

// Calling this builds the bar if it does not exist yet. Callers check the result for null before
// using it.
platform::MenuItem* HelpMenu() {
    return MenuBar1::instance()->find(QStringLiteral("HelpMenu"));
}

platform::MenuItem* ViewShowSelectionInfo() {
    return MenuBar1::instance()->find(QStringLiteral("ViewShowSelectionInfo"));
}
