#pragma once

#include "tests/support/Patience.h"
#include "tests/support/PeerServer.h"
#include "tests/support/Recorder.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace platform {
class HTTPSocket;
}

// The program as started (hidden main window and its sockets) and the stand-in for the
// maker's web host, reset for each test. The machine seems to have a network address, the
// web host is the stand-in, quitting is recorded instead of done.
class NetworkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Waits, with the event loop running, until the socket's request has ended.
    static bool waitForReply(platform::HTTPSocket* socket, int timeoutMs = testsupport::kEventBoundMs);
    // The alerts shown with this message (bold line), in order.
    std::vector<platform::AlertSpec> alertsTitled(const QString& message) const;
    // Everything Qt logged during the test.
    static QStringList& logged();

    testsupport::PeerServer* peer = nullptr; // one per suite, reset for each test
    std::unique_ptr<testsupport::Recorder> rec;
    QTemporaryDir preferences;
    int quits = 0;
};
