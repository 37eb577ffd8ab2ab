#pragma once

#include "platform/MenuItem.h"

// The one menu bar, shared by the application and the main window.
class MenuBar1 : public platform::MenuItem {
    Q_OBJECT
  public:
    // The single instance, built on first use.
    static MenuBar1* instance();

  private:
    MenuBar1();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Image
    void Untitled3(); // View
    void Untitled4(); // Help
    void add(const char* parentPath, const char* name, const QString& caption, const char* shortcut = nullptr,
             bool autoEnable = true, Role role = Role::Normal);
};

// The item named "HelpMenu" / "ViewShowSelectionInfo" of the application's menu bar.
platform::MenuItem* HelpMenu();
platform::MenuItem* ViewShowSelectionInfo();
