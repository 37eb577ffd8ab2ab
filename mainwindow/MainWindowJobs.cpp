#include "app/GlobalModule.h"
#include "formats/ClipboardPicture.h"
#include "image/PictureCommands.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PictureJobHold.h"
#include "pixels/PixelBuffers.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "platform/WorkerWait.h"

#include <QPointer>
#include <QSignalBlocker>

using PictureCommands::Pair;

namespace {

int s_pictureJobs = 0;

// A drag's knob counts as resting after this long without a move.
constexpr int kKnobRestMs = 150;

const QString kWorkingText = QStringLiteral("Working on the picture...");

// With where the picture lies before the command centres it, so that Undo puts it back there.
void recordUndo(const std::optional<MainWindow::ViewUndo>& undo, QPoint place) {
    if (undo && GlobalModule::gUndoMgr)
        GlobalModule::gUndoMgr->setUndo(undo->action, undo->state, place);
}

} // namespace

void MainWindow::freeOnWorker(UndoManager::State record, std::vector<platform::PicturePtr> pictures,
                              bool releaseIdle) {
    (void)platform::runOnWorkerPool(
        [record = std::move(record), pictures = std::move(pictures), releaseIdle]() mutable {
            record = {};
            pictures.clear();
            if (releaseIdle) {
                platform::releaseIdleBuffers();
                // What the decoders and commands of the picture left in the allocator's free lists,
                // in the workers' arenas too, goes back as well: the window rests now.
                platform::giveBackFreedMemory();
            }
        });
}

namespace {

UndoManager::State currentRecord() {
    return GlobalModule::gUndoMgr ? GlobalModule::gUndoMgr->state() : UndoManager::State{};
}

void runThen(MainWindow::AfterJob& then, bool done) {
    if (MainWindow::AfterJob run = std::exchange(then, nullptr))
        run(done);
}

} // namespace

PictureJobHold::PictureJobHold() {
    ++s_pictureJobs;
}

PictureJobHold::~PictureJobHold() {
    --s_pictureJobs;
}

bool MainWindow::pictureJobRunning() {
    return s_pictureJobs > 0;
}

bool MainWindow::pictureBusy() const {
    // A knob held down is a drag begun: its picture is still to come.
    return pictureJobRunning() || m_quickView.has_value() || RotateSlider()->isSliderDown() ||
           scaleSlider()->isSliderDown();
}

bool MainWindow::sliderRefused() const {
    return pictureJobRunning() && !m_viewJobRunning;
}

int MainWindow::shownValueOf(const platform::Slider* slider) const {
    return slider == RotateSlider() ? platform::intOf(lastRotate + RotateSlider()->maximum() / 2.0)
                                    : platform::intOf(m_shownScale);
}

bool MainWindow::refuseSliderChange(platform::Slider* slider) {
    if (!theCurrentImage || !sliderRefused())
        return false;
    {
        const QSignalBlocker quiet(slider);
        slider->setValue(shownValueOf(slider));
    }
    platform::beep();
    return true;
}

bool MainWindow::refusedWhilePictureBusy() {
    if (!pictureBusy())
        return false;
    platform::beep();
    return true;
}

void MainWindow::rotatePic(double angle, std::optional<ViewUndo> undo, AfterJob then) {
    if (!theOriginalImage) {
        runThen(then, true);
        return;
    }
    // Turned first, then zoomed to the scale slider's value.
    const double percent =
        scaleSlider()->value() != scaleSlider()->maximum() / 2.0 ? scaleSlider()->value() : 100.0;
    requestView({true, angle, percent, double(scaleSlider()->value()), std::move(undo), std::move(then)});
}

void MainWindow::scalePic(double percent, std::optional<ViewUndo> undo, AfterJob then) {
    if (!theOriginalImage || !(percent > 0)) {
        recordUndo(theOriginalImage ? undo : std::nullopt, picturePlace());
        runThen(then, true);
        return;
    }
    // Zoomed first, then turned by the angle the picture shows or is about to (a typed angle
    // may hold a fraction that the slider cannot).
    const double angle = m_quickView ? m_quickView->angle : lastRotate;
    requestView({false, angle, percent, percent, std::move(undo), std::move(then)});
}

void MainWindow::requestView(ViewChange change) {
    // A result too large is refused at once, before any pixel is made.
    const QSize base = theOriginalImage->image().size();
    const QSize size = change.turnFirst
                           ? PictureTransforms::rotateThenScaleSize(base, change.angle, change.percent)
                           : PictureTransforms::scaleThenRotateSize(base, change.percent, change.angle);
    if (!PictureTransforms::fitsEffects(size)) {
        refuseView(change);
        return;
    }
    if (m_wantedView)
        runThen(m_wantedView->then, false);
    m_quickView = QuickView{change.angle, change.percent, change.turnFirst};
    m_wantedView = std::move(change);
    MainCanvas()->update();
    // The picture under way would be dropped for this one: it stops where it is.
    if (m_viewCancel)
        m_viewCancel->store(true);
    if (!m_viewJobRunning)
        makeWantedViews();
}

// One job at a time; while it runs, newer changes only replace what is wanted, and a result
// that a newer change has overtaken is dropped.
QCoro::Task<> MainWindow::makeWantedViews() {
    QPointer<MainWindow> self(this);
    const PictureJobHold hold;
    m_viewJobRunning = true;
    while (m_wantedView) {
        ViewChange change = std::move(*m_wantedView);
        m_wantedView.reset();
        m_viewCancel = std::make_shared<std::atomic<bool>>(false);
        auto making = platform::runOnWorker<Pair>(
            this, kWorkingText,
            [base = theOriginalImage, turnFirst = change.turnFirst, angle = change.angle,
             percent = change.percent] {
                return PictureCommands::turnedAndZoomed(base, turnFirst, angle, percent);
            },
            m_viewCancel);
        std::optional<Pair> made = co_await making;
        if (!self)
            co_return;
        const bool superseded = std::exchange(m_viewCancel, nullptr)->load() && made;
        if (!made) {
            // Cancelled: the picture, the sliders and the undo store stay as the picture shows.
            if (m_wantedView)
                runThen(m_wantedView->then, false);
            m_wantedView.reset();
            m_knobRest.stop();
            m_restingSlider = nullptr;
            m_quickView.reset();
            const QSignalBlocker quietRotate(RotateSlider()), quietScale(scaleSlider());
            RotateSlider()->setValue(shownValueOf(RotateSlider()));
            scaleSlider()->setValue(shownValueOf(scaleSlider()));
            rotateSliderLastValue = RotateSlider()->value();
            scaleSliderLastValue = scaleSlider()->value();
            MainCanvas()->update();
            runThen(change.then, false);
            break;
        }
        if (m_wantedView || superseded) {
            // Overtaken: a picture it finished all the same is let go on a worker.
            freeOnWorker({}, {std::move(made->working), std::move(made->base)});
            runThen(change.then, false);
            continue;
        }
        if (made->working)
            installView(change, *made);
        else
            refuseView(change);
    }
    m_viewJobRunning = false;
}

void MainWindow::installView(ViewChange& change, const Pair& made) {
    UndoManager::State previous = change.undo ? currentRecord() : UndoManager::State{};
    std::vector<platform::PicturePtr> old{theCurrentImage, theOriginalImage};
    theOriginalImage = made.base;
    theCurrentImage = made.working;
    lastRotate = change.angle;
    m_shownScale = change.shownScale;
    recordUndo(change.undo, picturePlace());
    freeOnWorker(std::move(previous), std::move(old));
    // A drag that went on meanwhile keeps its quick view.
    if (!m_knobRest.isActive())
        m_quickView.reset();
    MainCanvas()->update();
    setSelectionColors();
    runThen(change.then, true);
}

// A turn or zoom too large to make: the slider goes back to what the picture shows, so that
// drawing and measuring keep using the picture's real angle and scale.
void MainWindow::refuseView(ViewChange& change) {
    {
        platform::Slider* slider = change.turnFirst ? RotateSlider() : scaleSlider();
        const QSignalBlocker quiet(slider);
        slider->setValue(shownValueOf(slider));
    }
    if (!m_wantedView && !m_knobRest.isActive())
        m_quickView.reset();
    MainCanvas()->update();
    platform::beep();
    recordUndo(change.undo, picturePlace());
    runThen(change.then, true);
}

void MainWindow::moveSlider(platform::Slider* slider, int value, AfterJob then) {
    if (value == slider->value()) {
        runThen(then, true);
        return;
    }
    {
        const QSignalBlocker quiet(slider);
        slider->setValue(value);
    }
    sliderMoved(slider, std::move(then));
}

// Each change with a picture open records the value before it and makes the picture again.
// During a drag every step records the value the drag started from, so one undo undoes the
// whole drag; outside a drag the next change starts from the value shown.
void MainWindow::sliderMoved(platform::Slider* slider, AfterJob then) {
    const bool turn = slider == RotateSlider();
    int& last = turn ? rotateSliderLastValue : scaleSliderLastValue;
    if (theCurrentImage) {
        std::optional<ViewUndo> undo;
        if (!restoringUndo)
            undo = ViewUndo{turn ? QStringLiteral("rotateImage") : QStringLiteral("scaleImage"), last};
        if (turn)
            rotatePic(slider->value() - slider->maximum() / 2.0, std::move(undo), std::move(then));
        else
            scalePic(double(slider->value()), std::move(undo), std::move(then));
    } else {
        runThen(then, true);
    }
    if (!slider->isSliderDown())
        last = slider->value();
}

void MainWindow::followKnob(platform::Slider* slider) {
    if (slider == RotateSlider()) {
        const double percent =
            scaleSlider()->value() != scaleSlider()->maximum() / 2.0 ? scaleSlider()->value() : 100.0;
        m_quickView = QuickView{slider->value() - slider->maximum() / 2.0, percent, true};
    } else {
        const double angle = m_quickView ? m_quickView->angle : lastRotate;
        m_quickView = QuickView{angle, double(slider->value()), false};
    }
    m_restingSlider = slider;
    m_knobRest.start(kKnobRestMs);
    MainCanvas()->update();
}

void MainWindow::knobRested() {
    m_knobRest.stop();
    if (platform::Slider* slider = std::exchange(m_restingSlider, nullptr))
        sliderMoved(slider, {});
    // A value that asked for no picture leaves nothing to wait for: the window must not stay busy.
    if (m_quickView && !m_viewJobRunning && !m_wantedView) {
        m_quickView.reset();
        MainCanvas()->update();
    }
}

QCoro::Task<> MainWindow::copyPicture(AfterJob then) {
    QPointer<MainWindow> self(this);
    std::optional<platform::ClipboardPicture> made;
    {
        // Nothing may change the pixels meanwhile (an eraser stroke would copy them all first).
        const PictureJobHold hold;
        auto copying = platform::runOnWorker<platform::ClipboardPicture>(
            this, kWorkingText,
            [shown = theCurrentImage->copy()] { return platform::clipboardPictureOf(shown->composed()); });
        made = co_await copying;
    }
    if (!self)
        co_return;
    const bool copied = made && *made && platform::putOnClipboard(*made);
    if (made && !*made)
        GlobalModule::doAlert(GlobalModule::alertStop, QStringLiteral("The Picture Could Not Be Copied"),
                              QStringLiteral("There is not enough memory to copy the picture."));
    runThen(then, copied);
}

QCoro::Task<> MainWindow::filterPictures(QString action, Pair from, std::function<Pair(Pair)> effect,
                                         AfterJob then) {
    if (!from || refusedWhilePictureBusy())
        co_return;
    QPointer<MainWindow> self(this);
    std::optional<Pair> made;
    {
        const PictureJobHold hold;
        // The job works on picture objects of its own; the window's keep their pixels.
        const Pair copies{from.working->copy(), from.base->copy()};
        auto filtering =
            platform::runOnWorker<Pair>(this, kWorkingText, [copies, effect] { return effect(copies); });
        made = co_await filtering;
    }
    if (!self)
        co_return;
    if (!made) {
        runThen(then, false);
        co_return;
    }
    if (*made) {
        UndoManager::State previous = action.isEmpty() ? UndoManager::State{} : currentRecord();
        std::vector<platform::PicturePtr> old{theCurrentImage, theOriginalImage, from.working, from.base};
        from = {};
        if (GlobalModule::gUndoMgr && !action.isEmpty())
            GlobalModule::gUndoMgr->setUndo(action, std::vector<platform::PicturePtr>{old[2], old[3]});
        theCurrentImage = made->working;
        theOriginalImage = made->base;
        freeOnWorker(std::move(previous), std::move(old));
        pictureChanged();
    }
    runThen(then, true);
}
