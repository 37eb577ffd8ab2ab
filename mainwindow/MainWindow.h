#pragma once

#include "formats/PictureIO.h"
#include "image/EraserStrokes.h"
#include "image/PictureCommands.h"
#include "image/UndoManager.h"
#include "net/HTTPSocket.h"
#include "pixels/ComposedPicture.h"
#include "pixels/Picture.h"
#include "platform/JobCancel.h"
#include "platform/SingleInstance.h"

#include <QColor>
#include <QCursor>
#include <QMainWindow>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QMimeData;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class CarbonEvents;
struct selectionRectangle;
struct Guideline;
namespace platform {
class Canvas;
class EdgeLocks;
class MenuItem;
class Slider;
} // namespace platform
namespace PictureTransforms {
class FlatPicture;
}

using selectionRectanglePtr = std::shared_ptr<selectionRectangle>;
using GuidelinePtr = std::shared_ptr<Guideline>;

// The program's one document window: the picture in its three forms, the selections and
// guides over it, the tools, the view switches and the results of an identification.
class MainWindow : public QMainWindow, public platform::SingleInstance<MainWindow> {
    Q_OBJECT
    friend class platform::SingleInstance<MainWindow>;

  public:
    enum { drawModeHand = 1, drawModeSelect = 2, drawModeColorPick = 3, drawModeEraser = 4 };
    enum { selectionModeBand = 1, selectionModeMove = 2, selectionModeGuide = 3, selectionModeNone = 4 };
    enum {
        cursorCodeMove = 1,
        cursorCodeResizeNWSE,
        cursorCodeResizeNESW,
        cursorCodeArrow,
        cursorCodeSplitEW,
        cursorCodeSplitNS,
        cursorCodeCrosshair,
        cursorCodeEraser
    };
    // The content area as designed; the window is built at this size.
    static constexpr int kDesignWidth = 647;
    static constexpr int kDesignHeight = 587;

    ~MainWindow() override;

    // State, in declaration order.
    platform::PicturePtr theCurrentImage;
    int imageOffsetX = 0;
    int imageOffsetY = 0;
    int imageStartX = 0;
    int imageStartY = 0;
    int imageOffsetLastX = 0;
    int imageOffsetLastY = 0;
    int drawMode = drawModeHand;
    int selectionMode = selectionModeBand;
    platform::PicturePtr theOriginalImage;
    bool isWorking = false;
    QColor theCharColor = QColor(0, 0, 0);
    int lastMode = 0;
    QString keyStroke;
    bool showGrid = false;
    bool snapGrid = false;
    double lastRotate = 0;
    bool userRequest = false;
    platform::PicturePtr theResetImage;
    int dragOffset = 0;
    std::vector<platform::PicturePtr> cellPic;
    std::vector<QString> cellName;
    std::vector<selectionRectanglePtr> selRects;
    int theCurrentRect = 0;
    int selRectHeight = 0, selRectStartX = 0, selRectStartY = 0, selRectWidth = 0, selRectX = 0,
        selRectOffsetX = 0, selRectOffsetY = 0, selRectY = 0;
    platform::PicturePtr photoshopBackground;
    selectionRectanglePtr theRect;
    bool showAutoSelectDisableMsg = true;
    std::vector<GuidelinePtr> guides;
    int theCurrentGuide = 0;
    bool showGuides = false;
    int scaleSliderLastValue = 100;
    int rotateSliderLastValue = 180;
    selectionRectanglePtr OCRrect;
    int eraserSize = 0;
    QColor imageBackgroundColor = QColor(0, 0, 0);
    int eraserStartX = 0;
    int eraserStartY = 0;
    bool showRulers = false;
    int theCurrentCursor = 0;

    // Controls, each reached by its name.
    QTimer* KeystrokeTimer() const { return m_KeystrokeTimer; }
    platform::HTTPSocket* HTTPSocket1() const { return m_HTTPSocket1; }
    platform::Canvas* ToolCanvas() const { return m_ToolCanvas; }
    QCheckBox* autoSelectBtn() const { return m_autoSelectBtn; }
    QLabel* ProgressText() const { return m_ProgressText; }
    platform::Canvas* SelectToolCanvas() const { return m_SelectToolCanvas; }
    platform::Canvas* EraserToolCanvas() const { return m_EraserToolCanvas; }
    QProgressBar* ProgressBar1() const { return m_ProgressBar1; }
    QTreeWidget* Listbox1() const { return m_Listbox1; }
    QToolButton* backgroundBevelButton() const { return m_backgroundBevelButton; }
    QToolButton* foregroundBevelButton() const { return m_foregroundBevelButton; }
    platform::Slider* RotateSlider() const { return m_RotateSlider; }
    QLabel* StaticText1() const { return m_StaticText1; }
    platform::Slider* scaleSlider() const { return m_scaleSlider; }
    QLabel* StaticText2() const { return m_StaticText2; }
    platform::Canvas* MainCanvas() const { return m_MainCanvas; }
    platform::Canvas* HandToolCanvas() const { return m_HandToolCanvas; }
    platform::HTTPSocket* HTTPSocket2() const { return m_HTTPSocket2; }
    QPushButton* IdentifyButton() const { return m_IdentifyButton; }

    // A menu-bar item by name, through the window's menu bar.
    platform::MenuItem* menuItem(const QString& name) const;
    platform::MenuItem* ViewGuides() const;
    platform::MenuItem* ViewShowGrid() const;
    platform::MenuItem* ViewSnapToGrid() const;

    // The content area's bounds in screen pixels (what the preferences store).
    QRect contentBounds() const;
    void setContentBounds(const QRect& bounds);

    // Window events.
    void Event_Open();
    bool Event_CancelClose();
    void Event_Close();
    // How long a closed window lets an upload's deletion go on before the program ends anyway:
    // short of 10 s, so that with the shutdown after it the program has gone within 10 s.
    static inline int closingDeletionWaitMs = 9000;
    void Event_EnableMenuItems();

    // Control handlers.
    void KeystrokeTimer_Action();
    void HTTPSocket1_PageReceived(platform::HTTPSocket* socket, const QString& url, int status,
                                  const platform::HTTPSocket::Headers& headers, const QByteArray& content);
    void HTTPSocket1_Error(platform::HTTPSocket* socket, int code);
    void HTTPSocket2_PageReceived(platform::HTTPSocket* socket, const QString& url, int status,
                                  const platform::HTTPSocket::Headers& headers, const QByteArray& content);
    void HTTPSocket2_Error(platform::HTTPSocket* socket, int code);
    void ToolCanvas_Paint(QPainter& g);
    void autoSelectBtn_Open();
    void autoSelectBtn_Action();
    void SelectToolCanvas_Open();
    void EraserToolCanvas_Open();
    void HandToolCanvas_Open();
    void Listbox1_Open();
    void backgroundBevelButton_Open();
    void foregroundBevelButton_Open();
    void RotateSlider_Open();
    void RotateSlider_ValueChanged();
    void scaleSlider_Open();
    void scaleSlider_ValueChanged();
    void MainCanvas_Open();
    void MainCanvas_Paint(QPainter& g);
    void IdentifyButton_Action();
    // Results list: type-ahead, heading click, contextual menu, double-click.
    bool Listbox1_KeyDown(const QString& key);
    bool Listbox1_SortColumn(int column);
    bool Listbox1_ConstructContextualMenu(QMenu* base);
    bool Listbox1_ContextualMenuAction(const QString& item);
    void Listbox1_DoubleClick();
    // The preview of the first row of that name (letters compared without case), or null.
    platform::PicturePtr getCellPic(const QString& name);

    // Operations used across the program.
    // Installs a picture, flattening it on white here first (a screen grab's cut-out).
    void loadImage(platform::PicturePtr pic);
    // Installs a picture flattened already, on the worker that decoded it: nothing full-size
    // is left to do on this thread.
    void loadImage(const PictureTransforms::FlatPicture& flat);
    // Installs a picture with what Auto Resize and Auto Adjust made of it on the worker.
    void loadImage(const PictureCommands::Opening& opening);
    void selectTool(int code);
    void setBevelButtonColorChip(QToolButton* button, QColor colour);
    void setInterface(bool enabled);
    void showStartWindow();

    // Selections, guides and tools.
    enum {
        toolButtonsDisabled = 0,
        toolButtonHand = 1,
        toolButtonSelect = 2,
        toolButtonEraser = 3,
        toolButtonsUp = 4
    };
    enum {
        handleNone = 0,
        handleTopLeft = 1,
        handleBottomLeft = 2,
        handleTopRight = 3,
        handleBottomRight = 4,
        handleWarningIcon = 5
    };
    bool inRect(int x, int y, int left, int top, int width, int height);
    int inWhichRect(int x, int y);
    int inHandle(int x, int y);
    int inGuide(bool vertical, int position);
    void deselectAll();
    bool selectWithinRect(int x, int y, int width, int height);
    bool hasSelections();
    void deleteSelectionRect();
    void setSelectionColors();
    // Measures one selection's background, then its ink, and shows them when it is current.
    void measureSelectionColors(int index);
    QColor getBackgroundColor(int index);
    QColor getCharacterColor(QPainter* g, int x, int y, int width, int height, QColor background,
                             const QString& character);
    bool HandToolCanvas_MouseDown(int x, int y);
    void HandToolCanvas_MouseEnter();
    void HandToolCanvas_MouseExit();
    bool SelectToolCanvas_MouseDown(int x, int y);
    void SelectToolCanvas_MouseEnter();
    void SelectToolCanvas_MouseExit();
    bool EraserToolCanvas_MouseDown(int x, int y);
    void EraserToolCanvas_MouseEnter();
    void EraserToolCanvas_MouseExit();
    void backgroundBevelButton_Action();
    void foregroundBevelButton_Action();
    bool RotateSlider_MouseDown(int x, int y);
    bool RotateSlider_MouseWheel(int x, int y, int deltaX, int deltaY);
    bool scaleSlider_MouseDown(int x, int y);
    bool scaleSlider_MouseWheel(int x, int y, int deltaX, int deltaY);

    // Canvas gestures: one press, any number of drags, one release; moves with no button down.
    bool MainCanvas_MouseDown(int x, int y);
    void MainCanvas_MouseDrag(int x, int y);
    void MainCanvas_MouseUp(int x, int y);
    void MainCanvas_MouseEnter();
    void MainCanvas_MouseMove(int x, int y);
    // The modifier keys of the canvas event being handled (Shift, Ctrl for Command, Meta for Control).
    Qt::KeyboardModifiers canvasModifiers;
    // Sets the canvas's cursor outside the hover, which then sets its own again at the next move.
    void setCanvasCursor(const QCursor& cursor);

    // The canvas's other events.
    bool MainCanvas_ConstructContextualMenu(QMenu* base, int x, int y);
    bool MainCanvas_ContextualMenuAction(QAction* item);
    bool MainCanvas_MouseWheel(int x, int y, int deltaX, int deltaY);
    bool MainCanvas_KeyDown(const QString& key);
    void MainCanvas_DoubleClick(int x, int y);
    void MainCanvas_DropObject(const QMimeData* data);

    // The splitter above the results list, in content coordinates.
    void Event_MouseMove(int x, int y);
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);

    // The character dialog for the current selection.
    void showIDwindow(int index);

    // Picture model.
    // Opens a file, asking for one when `f` is empty. The task ends when the picture is in,
    // refused or cancelled; nothing waits on the stack meanwhile, and callers need not await it.
    QCoro::Task<> openImageFile(QString f = {});
    // Pasted or dropped picture data, decoded on a worker under a file's limits.
    QCoro::Task<> openPictureData(platform::PictureData data);
    bool takePicture();
    void resetImage();
    void closeImage();
    platform::PicturePtr createPhotoshopBackground();
    // What a turn or zoom records for Undo once its picture is in.
    struct ViewUndo {
        QString action;
        UndoManager::State state;
    };
    // Runs once a command's job has ended: true when its picture is in (or the change was
    // refused, with a beep), false when the user cancelled it or a newer change took its place.
    using AfterJob = std::function<void(bool)>;
    // The working picture turned (zoomed) afresh from the base on a worker; the window shows the
    // old one, drawn turned and zoomed, until the new one is in. A newer turn or zoom drops an
    // older one. `undo` is recorded when the picture is in, and `then` runs after that.
    void rotatePic(double angle, std::optional<ViewUndo> undo = {}, AfterJob then = {});
    void scalePic(double percent, std::optional<ViewUndo> undo = {}, AfterJob then = {});
    // The exact angle (zoom) with a fraction: the slider takes the whole value without its
    // change handler, and the picture is made at the exact one.
    void turnToExactly(double angle, AfterJob then = {});
    void zoomToExactly(double percent, AfterJob then = {});
    // Sets a slider from code and does what its change handler does, then `then`.
    void moveSlider(platform::Slider* slider, int value, AfterJob then = {});
    // One whole-picture job at a time: an open, a turn or zoom, a filter.
    static bool pictureJobRunning();
    // Whether a job runs or a slider's turn or zoom is still to be made; then a command that
    // would touch the picture is refused with a beep, as a second open is.
    bool pictureBusy() const;
    bool refusedWhilePictureBusy();
    // Whether a job other than a turn or zoom (a filter, an open, a copy) works on the picture:
    // a slider's turn or zoom would then be made from the picture that job replaces.
    bool sliderRefused() const;
    // Puts a slider changed meanwhile back where it was, with a beep, while sliderRefused().
    bool refuseSliderChange(platform::Slider* slider);
    // Pictures (and a record) the window lets go of, freed on a worker: giving back a large
    // picture's pages takes the kernel long enough to be felt on the window's thread.
    // `releaseIdle`: the pool's idle buffers and the allocator's free memory go back too, once
    // these are freed (nothing will reuse them).
    static void freeOnWorker(UndoManager::State record, std::vector<platform::PicturePtr> pictures,
                             bool releaseIdle = false);
    // Set while Undo restores: the turn or zoom it asks for records nothing.
    bool restoringUndo = false;
    // The turn and zoom the canvas shows the working picture at until the new one is in.
    struct QuickView {
        double angle = 0;
        double percent = 100;
        bool turnFirst = true;
    };
    const std::optional<QuickView>& quickView() const { return m_quickView; }
    // The zoom the working picture was made at, fraction included.
    double shownScale() const { return m_shownScale; }
    // Where the picture lies: its offset, in unscaled canvas units.
    QPoint picturePlace() const { return {imageOffsetX, imageOffsetY}; }
    // Puts the picture there, the selections moving with it so they stay on their characters.
    void movePictureTo(QPoint place);
    void centerCurrentImage();
    void fitCurrentImage();
    void autoAdjustImage(AfterJob then = {});

    // Picture filters: each changes the working and the base picture alike, on a worker; the
    // undo record and the new pictures come in together when it is done.
    void invertImage(AfterJob then = {});
    void convertBW(AfterJob then = {});
    void setBrightnessAndContrast(platform::PicturePtr pic, int contrast, int brightness, AfterJob then = {});
    // Whether an identification, margins or OCR run is alive: nothing may close or replace
    // the picture it works on meanwhile.
    bool runIsAlive() const;

    // Canvas painting.
    void paintDropShadow(QPainter& g);
    // Repaints only `area` of the canvas (canvas pixels, clipped to it); gestures pass the union
    // of what a band or the moved selections covered before and after (see CanvasPainting's
    // bandPaintRect and selectionPaintRect). A pan moves everything: it repaints the whole canvas.
    void invalidateCanvasRect(const QRect& area);
    // Where the selection's outline, handles, margin dots, chip, swatches and warning icon lie
    // on the canvas at the present zoom and chip setting.
    QRect selectionCanvasRect(const selectionRectangle& r);

    // Keyboard commands; false for every key.
    bool Event_KeyDown(const QString& key);

    // The window's own contextual menu: the captions it offers now (none while busy), and the
    // action of one of them.
    QStringList Event_ConstructContextualMenu();
    bool Event_ContextualMenuAction(const QString& caption);

    // Menu commands.
    bool _FileOpen_Action();
    bool _FileClose_Action();
    bool _FileQuit_Action();
    bool _FileGrabScreenPicture_Action();
    bool _EditUndo_Action();
    bool _EditCut_Action();
    bool _EditCopy_Action();
    bool _EditPaste_Action();
    bool _EditClear_Action();
    bool _EditSelectAll_Action();
    bool _RotateLeft_Action();
    bool _RotateRight_Action();
    bool _Rotate180_Action();
    bool _RotateCustom_Action();
    bool _Scale50_Action();
    bool _Scale100_Action();
    bool _Scale200_Action();
    bool _ScaleCustom_Action();
    bool _ImageAutoAdjust_Action();
    bool _ImageAdjustBrightnessContrast_Action();
    bool _ImageConvertColorToGrayscale_Action();
    bool _ImageInvert_Action();
    bool _ImageResetImage_Action();
    bool _ViewFitOnScreen_Action();
    bool _ViewFitinWindow_Action();
    bool _ViewGuides_Action();
    bool _ViewClearGuides_Action();
    bool _ViewShowGrid_Action();
    bool _ViewSnapToGrid_Action();
    bool _ViewRulers_Action();
    bool _ViewShowSelectionInfo_Action();
    // Slides a panel open under the picture area, centred on the window.
    void slideOpenPanel(QWidget* panel);
    // The screen-grab file the helper is writing, while it works; empty otherwise.
    QString pendingGrabFile;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    MainWindow();
    // Closes while a run ends or its upload is being deleted: the windows go at once, the
    // program when that is done or after closingDeletionWaitMs.
    void closeBehindDeletion();
    // Canvas gestures, by tool and by what lies under the pointer.
    void handPress(int x, int y);
    void selectPress(int x, int y);
    bool warningIconShown();
    // Over the colour-problem icon of the current selection, while it is drawn.
    bool onWarningIcon(int x, int y);
    void pressOnCorner(int handle);
    void pressOnWarningIcon();
    void pressInRulerBand(int x, int y);
    void pressInsideSelection(int i, int x, int y);
    void recordMove(const QString& key, std::vector<int> numbers);
    void eraserPress(int x, int y, double s);
    void colourPickPress(int x, int y, double s);
    // Returns the canvas area the stroke changed.
    QRect eraseStroke(QPoint from, QPoint to, double s);
    // Copies on a worker the pixels that strokes wait for, then paints the strokes into them.
    QCoro::Task<> copyForEraser();
    void panDrag(int x, int y, double s);
    std::optional<QRegion> dragArea(int x, int y);
    void selectDrag(int x, int y, double s);
    void guideDrag(int x, int y);
    void handRelease();
    void commitBand(double s);
    void finishCurrentSelection(int x, int y, double s);
    void deleteCollapsedSelection();
    void endColourPick();
    static QCursor cursorOfCode(int code);
    void showCursorCode(int code);

    void buildWindow();
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void AddMenuHandlers();
    void moveOffToolStrip(QWidget* control);
    void watchContentMouse();
    void pinControlCursors();
    // Repaints and measures the selections again after the working picture changed.
    void pictureChanged();
    // Sets a slider from a menu command, recording the value from before it for undo.
    void setSliderFromCommand(platform::Slider* slider, int value, AfterJob then = {});
    // What a slider's change handler does outside a drag.
    void sliderMoved(platform::Slider* slider, AfterJob then);
    // During a drag: the canvas follows the knob; the picture is made once it rests.
    void followKnob(platform::Slider* slider);
    void knobRested();
    struct ViewChange {
        bool turnFirst = true;
        double angle = 0;
        double percent = 100;
        double shownScale = 100;
        std::optional<ViewUndo> undo;
        AfterJob then;
    };
    // The slider's value for the turn or zoom the working picture was made at.
    int shownValueOf(const platform::Slider* slider) const;
    void requestView(ViewChange change);
    QCoro::Task<> makeWantedViews();
    void installView(ViewChange& change, const PictureCommands::Pair& made);
    void refuseView(ViewChange& change);
    // The picture as shown onto the clipboard, encoded on a worker; `then` learns whether it got there.
    QCoro::Task<> copyPicture(AfterJob then);
    QCoro::Task<> filterPictures(QString action, PictureCommands::Pair from,
                                 std::function<PictureCommands::Pair(PictureCommands::Pair)> effect,
                                 AfterJob then);
    bool toggleView(bool& flag, const QString& itemName);
    void rotateByCommand(double angle);
    void zoomByCommand(int percent);
    template <class W>
    W* place(W* control, QWidget* parent, int left, int top, int width, int height, int locks);

    QWidget* m_content = nullptr;
    platform::EdgeLocks* m_locks = nullptr;
    platform::EdgeLocks* m_stripLocks = nullptr;
    double m_shownScale = 100; // the zoom the working picture was made at
    std::optional<QuickView> m_quickView;
    std::optional<ViewChange> m_wantedView; // the latest turn or zoom not yet begun
    bool m_viewJobRunning = false;
    platform::CancelFlag m_viewCancel; // raised when a newer turn or zoom overtakes the one under way
    QTimer m_knobRest;
    platform::Slider* m_restingSlider = nullptr;
    // The working picture as drawn, kept while it stays the same (a turned picture's clear
    // corners would otherwise be composed again at every paint).
    platform::ComposedPicture m_paintedPicture;
    // Eraser strokes into pictures whose pixels are shared, waiting for a copy of their own.
    EraserStrokes m_eraserStrokes;
    bool m_eraserCopying = false;
    std::unique_ptr<CarbonEvents> myEvents1;

    QTimer* m_KeystrokeTimer = nullptr;
    platform::HTTPSocket* m_HTTPSocket1 = nullptr;
    platform::Canvas* m_ToolCanvas = nullptr;
    QCheckBox* m_autoSelectBtn = nullptr;
    QLabel* m_ProgressText = nullptr;
    platform::Canvas* m_SelectToolCanvas = nullptr;
    platform::Canvas* m_EraserToolCanvas = nullptr;
    QProgressBar* m_ProgressBar1 = nullptr;
    QTreeWidget* m_Listbox1 = nullptr;
    QToolButton* m_backgroundBevelButton = nullptr;
    QToolButton* m_foregroundBevelButton = nullptr;
    platform::Slider* m_RotateSlider = nullptr;
    QLabel* m_StaticText1 = nullptr;
    platform::Slider* m_scaleSlider = nullptr;
    QLabel* m_StaticText2 = nullptr;
    platform::Canvas* m_MainCanvas = nullptr;
    platform::Canvas* m_HandToolCanvas = nullptr;
    platform::HTTPSocket* m_HTTPSocket2 = nullptr;
    QPushButton* m_IdentifyButton = nullptr;
};
