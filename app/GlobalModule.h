#pragma once

#include <functional>

#include "formats/PdfDocument.h"
#include "pixels/Picture.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <memory>

class UndoManager;

// Program-wide settings, state and shared routines.
namespace GlobalModule {

// Kinds of doAlert.
enum { alertStop = 0, alertNote = 1, alertCaution = 2 };

// Preferences (all false / empty until the preferences are read).
inline bool gPREF_doAutoUpdate = false;
inline bool gPREF_doListSamples = false;
inline bool gPREF_showPercent = false;
inline bool gPREF_DontShowClassWindow = false;
inline QString gPREF_searchDomain;
inline bool gPREF_showChips = false;
inline bool gPREF_doMouseControl = false;
inline bool gPREF_doAutoAdjust = false;
inline bool gPREF_AutoResize = false;
inline bool gPREF_doQuickStart = false;
inline bool gPREF_doAutoGuess = false;

// Service addresses: never stored.
inline QString gPREF_URLserver;
inline QString gPREF_MATCHaddress;
inline QString gPREF_GSaddress;
inline QString gPREF_FTPaddress;

inline bool gKillThread = false;
inline bool gAlertOK = false;
inline bool gAlertSkip = false;
inline bool gBackgroundIsDark = false;
inline QString gSysVersion;
inline std::shared_ptr<UndoManager> gUndoMgr;
inline platform::PdfDocumentPtr theCurrentPDFdoc;

// The one modal alert. The answer is left in gAlertOK (action) and gAlertSkip (alternate);
// neither set means cancel. Empty captions give "OK", "Skip" and "Cancel".
void doAlert(int kind, const QString& message, const QString& explanation, bool showAlternate = false,
             const QString& alternateCaption = {}, bool showCancel = false, const QString& cancelCaption = {},
             bool showAction = true, const QString& actionCaption = {});

void setSystemVersion();
// The numeric value of leading digits and one point, like the framework's Val: "10.6" -> 10.6, "" -> 0.
double Val(const QString& text);

// Opens a web search for a font with the engine the search preference names.
void searchInternet(const QString& fontName, const QString& defaultAddress);
// The address searchInternet opens for the key (testable without a browser).
QString engineSearchURL(const QString& searchDomain, const QString& fontName, const QString& defaultAddress);
bool networkIsAvailable(const QString& host);
// The second name every reachability test resolves.
QString referenceHost();

// Glyph bounds: the first row or column, seen from that side, holding a pixel whose red
// component differs from the background's.
int getCharTop(const platform::PicturePtr& pic, QColor background);
int getCharLeft(const platform::PicturePtr& pic, QColor background);
int getCharRight(const platform::PicturePtr& pic, QColor background);
int getCharBottom(const platform::PicturePtr& pic, QColor background);

// Runs the bundle's screen-grab helper with its arguments (never through a shell).
void LaunchGrab(const QVariantList& values = {});
// The same, calling `finished` on the main thread once the helper has ended (or failed to start).
void LaunchGrab(const QVariantList& values, std::function<void()> finished);

void registerHelpBook();

// Preferences file.
void setDefaultPrefs();
void openPrefs();
void savePrefs();
bool isOlderPrefsFileVersion(const QString& version);

// Update check.
void checkForUpdate();

} // namespace GlobalModule
