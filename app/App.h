#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <qcoro/qcorotask.h>

// The application object: start-up order, documents handed to the program, unhandled
// errors, and the commands that belong to the application rather than a window.
class App : public QObject {
    Q_OBJECT
  public:
    // The running application object; built by the start-up routine.
    static App* instance();

    QString ShortVersion() const;
    QString LongVersion() const;
    QString PackageInfo() const;

    void Event_Open();
    // Writes the error log on the Desktop; returns false so the program ends.
    bool Event_UnhandledException(const std::exception* error);
    QCoro::Task<> Event_OpenDocument(QString path);

    bool _ViewPreferences_Action();
    bool _ViewAboutGlyphscuot_Action();
    bool _HelpCheckforGlyphscoutUpdate_Action();
    bool _HelpEMailTechnicalSupport_Action();
    bool _HelpGlyphscoutHelp_Action();
    void doHelp();

    // The technical-support message as a mailto address.
    QString supportMailURL() const;
    // The help page inside the bundle.
    static QString helpPagePath();

  private:
    App() = default;
};

// Runs once before the event loop: file types, application object and menu bar, the
// application's menu handlers, the system version, and the hidden main window.
void startupRoutine();
