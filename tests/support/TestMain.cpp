#include "identify/OCRModule.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

// Every suite runs with a real QApplication on Qt's offscreen platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("GLYPHSCOUT_WEB_HOST", "http://127.0.0.1:9"); // nothing leaves the machine
    QApplication app(argc, argv);
    QApplication::setOrganizationName("GlyphscoutTests");
    QApplication::setApplicationName("GlyphscoutTests");
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    OCRModule::gOCR.reset(); // before Tesseract's own caches go
    return rc;
}
