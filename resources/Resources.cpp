/*
 * Loads the bundle's pictures and sounds from the Resources folder and caches each in a slot of
 * its own, so later calls return the same object. A PictureId indexes the kPictures table, which
 * gives the file and how it is prepared after loading, and also indexes the g_pictures cache.
 * startDecoding starts the splash and its mask on worker threads; load takes a started decode
 * through decode() when the folder still matches, and otherwise reads the file itself. Sounds keep
 * a flag in their slot, so a failed sound is not tried again until resetForTesting clears it.
 */
#include "resources/Resources.h"

#include "formats/PictureIO.h"
#include "platform/Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPainter>
#include <QtConcurrent>
#include <iterator>
#include <utility>

namespace Resources {

using platform::PicturePtr;
using platform::SoundPtr;

namespace {

// How a picture is prepared once, right after it loads.
enum class Treatment { AsStored, MaskFromPartner, WhiteTransparent };

// One row of kPictures: the file name inside the Resources folder and its treatment. For
// MaskFromPartner rows, partner is the accessor whose picture is painted into the new mask; it
// stays null for the other treatments.
struct PictureEntry {
    const char* file;
    Treatment treatment = Treatment::AsStored;
    PicturePtr (*partner)() = nullptr;
};

// A sound's cache: loaded turns true at the first attempt whether or not the file opened, so a
// missing sound costs one attempt and then yields null.
struct SoundSlot {
    const char* file;
    SoundPtr permaSound = nullptr;
    bool loaded = false;
};

// Indexes kPictures, g_pictures and g_decoding alike, so its order must match the rows of
// kPictures; the static_assert checks only the count.
enum PictureId {
    GeneralMask,
    General,
    SplashMask,
    Splash,
    SearchOptionsMask,
    SearchOptions,
    MacBackground,
    IdWindowMask,
    IdWindow1,
    Cancel,
    CancelOver,
    LeftShadow,
    BottomLeftShadow,
    BottomShadow,
    TopRightShadow,
    RightShadow,
    TopLeftShadow,
    TopShadow,
    BottomRightShadow,
    EraserDisabled,
    EraserOver,
    EraserDown,
    EraserNormal,
    SelectDisabled,
    SelectDown,
    SelectOver,
    SelectNormal,
    HandDisabled,
    HandDown,
    HandOver,
    HandNormal,
    QuestionIcon,
    TipsGuide,
    StartPic,
    HelpViewer,
    PictureCount
};

// A MaskFromPartner row names the accessor of its mask, and calling it loads that mask on demand:
// general() loads general_mask() before painting it.
const PictureEntry kPictures[] = {
    {"general_mask.pct"},
    {"general.pct", Treatment::MaskFromPartner, general_mask},
    {"splash_mask.pct"},
    {"splash.pct", Treatment::MaskFromPartner, splash_mask},
    {"search_options_mask.pct"},
    {"search_options.pct", Treatment::MaskFromPartner, search_options_mask},
    {"macbackground.pct"},
    {"id-window-mask.pct"},
    {"id-window.pct"},
    {"cancel.pct", Treatment::WhiteTransparent},
    {"cancelover.pct", Treatment::WhiteTransparent},
    {"left-shadow.pct"},
    {"bottom-left-shadow.pct"},
    {"bottom-shadow.pct"},
    {"top-right-shadow.pct"},
    {"right-shadow.pct"},
    {"top-left-shadow.pct"},
    {"top-shadow.pct"},
    {"bottom-right-shadow.pct"},
    {"eraser-disabled.png"},
    {"eraser-over.pct"},
    {"eraser-down.png"},
    {"eraser-normal.png"},
    {"select-disabled.pct"},
    {"select-down.png"},
    {"select-over.png"},
    {"select-normal.png"},
    {"hand-disabled.pct"},
    {"hand-down.pct"},
    {"hand-over.png"},
    {"hand-normal.png"},
    {"question_icon.png"},
    {"tips-guide.png"},
    {"startPic.png"},
    {"help_viewer.png"},
};
static_assert(std::size(kPictures) == PictureCount);

// One slot per picture: set by the first load that succeeds, never changed after.
PicturePtr g_pictures[PictureCount];

// Decodes started by startDecoding, for the folder they read.
QString g_decodingFolder;
QFuture<PicturePtr> g_decoding[PictureCount];

PicturePtr decode(const QString& folder, PictureId id) {
    const PictureEntry& entry = kPictures[id];
    // A future is used only if it was started for the folder this load reads. std::exchange
    // empties the slot, so each future is waited on once, and a later load after a failure or a
    // reset reads from disk.
    if (g_decodingFolder == folder && g_decoding[id].isValid()) {
        const QFuture<PicturePtr> started = std::exchange(g_decoding[id], {});
        // If the worker's decode gave null, the file is opened again below on this thread.
        if (PicturePtr pic = started.result()) // waits while the worker still decodes
            return pic;
    }
    return platform::openOwnPicture(QDir(folder).filePath(QString::fromLatin1(entry.file)));
}

SoundSlot g_photoShutter{"photoShutter.aiff"};
SoundSlot g_tink{"Tink.aiff"};

// Paints the partner's pixels over the picture's new mask at the origin, so the mask takes the
// partner's shape.
void drawMaskFromPartner(platform::Picture& pic, PicturePtr (*partner)()) {
    PicturePtr mask = pic.mask(true);
    const PicturePtr shape = partner();
    // Without its partner the new mask stays all black: the picture shows whole.
    if (!mask || !shape)
        return;
    QPainter painter(&mask->image());
    painter.drawImage(0, 0, shape->image());
}

PicturePtr load(PictureId id) {
    // A reference into the cache, so the decoded picture is stored before its treatment runs; a
    // null result leaves the slot empty, and the next call tries again.
    PicturePtr& pic = g_pictures[id];
    if (pic)
        return pic;
    const QString folder = resourcesFolder();
    if (folder.isEmpty())
        return nullptr;
    const PictureEntry& entry = kPictures[id];
    pic = decode(folder, id);
    if (!pic)
        return nullptr;
    switch (entry.treatment) {
    case Treatment::AsStored:
        break;
    case Treatment::MaskFromPartner:
        drawMaskFromPartner(*pic, entry.partner);
        break;
    case Treatment::WhiteTransparent:
        pic->transparent = 1;
        break;
    }
    return pic;
}

SoundPtr load(SoundSlot& slot) {
    if (!slot.loaded) {
        // Set before the attempt, so an empty folder or a failed open also counts as tried.
        slot.loaded = true;
        const QString folder = resourcesFolder();
        if (!folder.isEmpty())
            slot.permaSound = platform::Sound::open(QDir(folder).filePath(QString::fromLatin1(slot.file)));
    }
    return slot.permaSound;
}

} // namespace

void startDecoding() {
    // Records the folder the workers read, so decode() ignores their results if resourcesFolder()
    // later gives another path.
    g_decodingFolder = resourcesFolder();
    if (g_decodingFolder.isEmpty())
        return;
    // The splash and its mask, the first window's pictures; the small ones decode in a
    // moment when first asked for.
    for (PictureId id : {SplashMask, Splash}) {
        const QString path = QDir(g_decodingFolder).filePath(QString::fromLatin1(kPictures[id].file));
        // The path is captured by value, because the worker may run after this loop iteration has
        // ended.
        g_decoding[id] = QtConcurrent::run([path] { return platform::openOwnPicture(path); });
    }
}

QString resourcesFolder() {
    const QString exe = platform::executableFile();
    if (exe.isEmpty())
        return {};
    // Example: an executable at /opt/gs/bin/gs gives /opt/gs/bin, then /opt/gs, then
    // /opt/gs/Resources, which is returned only if that folder exists.
    QDir dir = QFileInfo(exe).absoluteDir();
    if (!dir.cdUp())
        return {};
    const QString folder = dir.filePath(QStringLiteral("Resources"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

PicturePtr general_mask() {
    return load(GeneralMask);
}
PicturePtr general() {
    return load(General);
}
PicturePtr splash_mask() {
    return load(SplashMask);
}
PicturePtr splash() {
    return load(Splash);
}
PicturePtr search_options_mask() {
    return load(SearchOptionsMask);
}
PicturePtr search_options() {
    return load(SearchOptions);
}
PicturePtr macbackground() {
    return load(MacBackground);
}
PicturePtr idwindowmask() {
    return load(IdWindowMask);
}
PicturePtr idwindow1() {
    return load(IdWindow1);
}
PicturePtr cancel() {
    return load(Cancel);
}
PicturePtr cancelover() {
    return load(CancelOver);
}
PicturePtr leftshadow() {
    return load(LeftShadow);
}
PicturePtr bottomleftshadow() {
    return load(BottomLeftShadow);
}
PicturePtr bottomshadow() {
    return load(BottomShadow);
}
PicturePtr toprightshadow() {
    return load(TopRightShadow);
}
PicturePtr rightshadow() {
    return load(RightShadow);
}
PicturePtr topleftshadow() {
    return load(TopLeftShadow);
}
PicturePtr topshadow() {
    return load(TopShadow);
}
PicturePtr bottomrightshadow() {
    return load(BottomRightShadow);
}
PicturePtr eraserdisabled() {
    return load(EraserDisabled);
}
PicturePtr eraserover() {
    return load(EraserOver);
}
PicturePtr eraserdown() {
    return load(EraserDown);
}
PicturePtr erasernormal() {
    return load(EraserNormal);
}
PicturePtr selectdisabled() {
    return load(SelectDisabled);
}
PicturePtr selectdown() {
    return load(SelectDown);
}
PicturePtr selectover() {
    return load(SelectOver);
}
PicturePtr selectnormal() {
    return load(SelectNormal);
}
PicturePtr handdisabled() {
    return load(HandDisabled);
}
PicturePtr handdown() {
    return load(HandDown);
}
PicturePtr handover() {
    return load(HandOver);
}
PicturePtr handnormal() {
    return load(HandNormal);
}
PicturePtr question_icon() {
    return load(QuestionIcon);
}
PicturePtr tipsguide() {
    return load(TipsGuide);
}
PicturePtr startPic() {
    return load(StartPic);
}
PicturePtr help_viewer() {
    return load(HelpViewer);
}

SoundPtr photoShutter() {
    return load(g_photoShutter);
}
SoundPtr Tink() {
    return load(g_tink);
}

// Leaves g_decoding as it is, so a future not yet taken is still used by the next load if the
// folder matches.
void resetForTesting() {
    for (PicturePtr& pic : g_pictures)
        pic.reset();
    for (SoundSlot* slot : {&g_photoShutter, &g_tink}) {
        slot->permaSound.reset();
        slot->loaded = false;
    }
}

} // namespace Resources
