#include <gtest/gtest.h>

#include <QApplication>

#include "platform/process.h"

// Tests run side by side, so each gets a screen (and a keyboard focus) of its own: the offscreen one.
// HALVORUNE_TEST_PLATFORM names another, to watch a test run.
int main(int argc, char** argv) {
    halvorune::platform::prepare_process();
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("HALVORUNE_TEST_PLATFORM", "offscreen").toUtf8());
    const QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
