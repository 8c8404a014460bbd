// What Unix has beside regular files, which a read would block on or never finish.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include "desktop/core/launch_config.h"
#include "tests/support/qt.h"

namespace halvorune::desktop {
namespace {

TEST(LaunchConfigFile, APipeOrADeviceIsNotRead) {
    const QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(qPrintable(fifo), 0600), 0);
    for (const QString& path : {fifo, QString("/dev/zero")}) {
        const auto config = load_launch_config({.config = path}, {}, dir.path(), false);
        EXPECT_EQ(config ? "accepted" : config.error(),
                  "can't read the config file " + path + ": not a regular file");
    }
}

}  // namespace
}  // namespace halvorune::desktop
