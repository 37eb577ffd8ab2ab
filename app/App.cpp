#include "app/App.h"

#include "app/FileTypes.h"
#include "app/GlobalModule.h"
#include "app/MenuBar1.h"
#include "app/PrefsDialog.h"
#include "dialogs/AboutWindow.h"
#include "formats/PictureIO.h"
#include "identify/OCRModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/FileTypeRegistry.h"
#include "platform/RuntimeException.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "resources/Resources.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QUrl>

App* App::instance() {
    static App* app = new App;
    return app;
}

QString App::ShortVersion() const {
    return QCoreApplication::applicationVersion();
}
QString App::LongVersion() const {
    return QStringLiteral("Glyphscout ") + ShortVersion();
}
QString App::PackageInfo() const {
    return QStringLiteral("Glyphscout for Linux");
}

void startupRoutine() {
    FileTypes::_Initialize();
    App* app = App::instance();
    MenuBar1::instance();
    platform::addMenuHandler(QStringLiteral("ViewPreferences"),
                             [app] { return app->_ViewPreferences_Action(); });
    platform::addMenuHandler(QStringLiteral("ViewAboutGlyphscuot"),
                             [app] { return app->_ViewAboutGlyphscuot_Action(); });
    platform::addMenuHandler(QStringLiteral("HelpCheckforGlyphscoutUpdate"),
                             [app] { return app->_HelpCheckforGlyphscoutUpdate_Action(); });
    platform::addMenuHandler(QStringLiteral("HelpEMailTechnicalSupport"),
                             [app] { return app->_HelpEMailTechnicalSupport_Action(); });
    platform::addMenuHandler(QStringLiteral("HelpGlyphscoutHelp"),
                             [app] { return app->_HelpGlyphscoutHelp_Action(); });
    GlobalModule::setSystemVersion();
    MainWindow::instance(); // built hidden; shown at the end of the Open event
}

void App::Event_Open() {
    using namespace GlobalModule;
    setSystemVersion();
    if (Val(gSysVersion) >= 10.6) {
        if (platform::MenuItem* help = HelpMenu())
            if (platform::MenuItem* item = help->child(QStringLiteral("HelpGlyphscoutHelp")))
                item->setVisible(false);
        registerHelpBook();
    }
    OCRModule::loadOCR();
    openPrefs();
    AboutWindow* splash = AboutWindow::instance();
    splash->aboutWinTimer()->start();
    MainWindow* main = MainWindow::instance();
    main->userRequest = false;
    const QString host = platform::makerWebHost();
    if (gPREF_doAutoUpdate && main->HTTPSocket1()->localAddress().contains('.')) {
        main->HTTPSocket1()->clearRequestHeaders();
        main->HTTPSocket1()->get(host + QStringLiteral("/versions.htm"));
    }
    gPREF_URLserver = host + QStringLiteral("/gs/glyphscout-servers");
    if (main->HTTPSocket2()->localAddress().contains('.')) {
        main->HTTPSocket2()->clearRequestHeaders();
        main->HTTPSocket2()->get(gPREF_URLserver);
    }
    main->show();
    // Shown in the same turn, just after the main window that owns it: a window manager
    // stacks it above that window, and the alerts that come later above it.
    splash->show();
}

bool App::Event_UnhandledException(const std::exception* error) {
    const QStringList stack = platform::stackOf(error);
    const QString desktop = platform::specialFolder(platform::SpecialFolder::Desktop);
    QDir().mkpath(desktop); // minimal desktops have no Desktop folder until something is put there
    QFile log(QDir(desktop).filePath("Glyphscout.error"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream out(&log);
        out << ShortVersion() << '\n' << LongVersion() << '\n' << PackageInfo() << '\n';
        out << QStringLiteral("#####################") << '\n';
        for (const QString& line : stack)
            out << line << '\n';
        out.flush();
        log.close();
    } else {
        platform::messageBox(stack.join(QString()));
    }
    return false;
}

QCoro::Task<> App::Event_OpenDocument(QString path) {
    // A file named as one of the picture types goes on even when its content is no picture
    // (empty, cut, a folder), so that it gets the same report as any undecodable picture.
    if (!platform::isPictureFile(path) && !platform::fileMatchesTypes(path, FileTypes::acceptedFileTypes))
        co_return;
    MainWindow* w = MainWindow::instance();
    if (w->runIsAlive()) {
        platform::beep(); // the picture under a run must not change
        co_return;
    }
    // Through the open command, so a picture that fails to decode is reported and a PDF
    // offers its pages.
    auto opening = w->openImageFile(path);
    co_await opening;
}

bool App::_ViewPreferences_Action() {
    PrefsDialog::instance()->ShowModal();
    return true;
}

bool App::_ViewAboutGlyphscuot_Action() {
    AboutWindow* about = AboutWindow::instance();
    about->show();
    about->raise();
    // Its keys close it (File > Close too), so it takes them, under a window manager as well.
    about->activateWindow();
    return true;
}

bool App::_HelpCheckforGlyphscoutUpdate_Action() {
    GlobalModule::checkForUpdate();
    return true;
}

QString App::supportMailURL() const {
    const QString body = QLocale().toString(QDate::currentDate(), QLocale::LongFormat) + '\n' +
                         QStringLiteral("Glyphscout for Linux\n") + QStringLiteral("Version: ") +
                         ShortVersion() + '\n' + platform::systemDescription() + '\n' +
                         QStringLiteral("--------\n\n") +
                         QStringLiteral("Please describe exaclty when and how the problem occurs: ");
    // Encoded so the mail client decodes exactly this subject and body, line feeds included.
    return QStringLiteral("mailto:") + platform::supportEmailAddress() + QStringLiteral("?subject=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Glyphscout Technical Support"))) +
           QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

bool App::_HelpEMailTechnicalSupport_Action() {
    platform::showURL(QUrl::fromEncoded(supportMailURL().toLatin1()));
    return true;
}

bool App::_HelpGlyphscoutHelp_Action() {
    doHelp();
    return true;
}

QString App::helpPagePath() {
    const QString folder = Resources::resourcesFolder();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("GlyphscoutHelpBook/GlyphscoutHelp.html"));
}

void App::doHelp() {
    const QString page = helpPagePath();
    if (!page.isEmpty() && QFileInfo::exists(page)) {
        platform::launchFile(page);
        return;
    }
    GlobalModule::doAlert(
        GlobalModule::alertStop, QStringLiteral("Help File Missing"),
        QStringLiteral("Sorry, the file named \"Glyphscout Help\" could not be opened because it "
                       "could not be found."),
        false, {}, false, {}, true, QStringLiteral("OK"));
}

namespace GlobalModule {
void registerHelpBook() {
    platform::MenuItem* help = HelpMenu();
    const int rc = platform::registerHelpBook(help ? help->menu() : nullptr,
                                              QStringLiteral("Glyphscout Help"), App::helpPagePath());
    if (rc != 0)
        platform::messageBox(QStringLiteral("Error Loading Help files: ") + QString::number(rc));
}
} // namespace GlobalModule
