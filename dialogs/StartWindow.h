#pragma once

#include "platform/SingleInstance.h"

#include <QString>
#include <QUrl>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

// The Getting Started window: the two guides that ship beside the application, the help
// page, and "Don't show again", which the preference takes when the window closes.
class StartWindow : public QWidget, public platform::SingleInstance<StartWindow> {
    Q_OBJECT
    friend class platform::SingleInstance<StartWindow>;

  public:
    static constexpr int kWidth = 559;
    static constexpr int kHeight = 341;
    static inline const QString kQuickStartGuide = QStringLiteral("Glyphscout Quick Start Guide.pdf");
    static inline const QString kBestPracticesGuide = QStringLiteral("Glyphscout Best Practices Guide.pdf");

    QToolButton* BevelButton1() const { return m_BevelButton1; }
    QToolButton* BevelButton2() const { return m_BevelButton2; }
    QToolButton* BevelButton3() const { return m_BevelButton3; }
    QLabel* Label1() const { return m_Label1; }
    QLabel* Label2() const { return m_Label2; }
    QLabel* Label3() const { return m_Label3; }
    QLabel* Label4() const { return m_Label4; }
    QLabel* Label5() const { return m_Label5; }
    QLabel* Label6() const { return m_Label6; }
    QCheckBox* QuickStartBtn() const { return m_QuickStartBtn; }

    void BevelButton1_Action();
    void BevelButton2_Action();
    void BevelButton3_Action();
    // Opens the named guide from the application's folder, or offers to download it.
    void getGuide(const QString& fileName);

    // The folder that holds the application: the bundle's top folder, two above the
    // executable's; empty when there is none.
    static QString applicationFolder();
    // Where the maker's web site offers a guide: its file name without blanks.
    static QUrl guideDownloadURL(const QString& fileName);

    // Brings the window in: built hidden, placed over the front window the first time,
    // faded in, and raised when it is already open.
    void zoomIn();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    StartWindow();
    void Layout();
    void CreateControls();
    void QuickStartBtn_Open();
    void Event_Close();

    QToolButton* m_BevelButton1 = nullptr;
    QToolButton* m_BevelButton2 = nullptr;
    QToolButton* m_BevelButton3 = nullptr;
    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLabel* m_Label3 = nullptr;
    QLabel* m_Label4 = nullptr;
    QLabel* m_Label5 = nullptr;
    QLabel* m_Label6 = nullptr;
    QCheckBox* m_QuickStartBtn = nullptr;
    bool m_closed = false;
};
