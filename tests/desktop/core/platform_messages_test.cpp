#include <gmock/gmock.h>

#include <QLoggingCategory>

#include "desktop/core/logger.h"

namespace halvorune::desktop {
namespace {

// As Qt's Windows screen says them under Wine: once for the process, then for each window, as an error.
TEST(PlatformMessages, TheSystemsRefusalOfDpiSettingsIsOneWarning) {
    LogStore store;
    Redactor redactor;
    Logger logger(store, redactor, {.echo_to_stderr = false});
    QStringList heard;
    logger.set_listener(
        [&](const LogLine& line) { heard.append(level_name(line.level) + ' ' + line.message); });
    install_logger(logger);

    const QLoggingCategory qt_windows("qt.qpa.windows");
    qCWarning(qt_windows,
              "SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) failed: "
              "COM error 0x57  (Invalid parameter.)");
    for (const char* window : {"0x10064", "0x30070"})
        qCritical("EnableNonClientDpiScaling() failed for HWND %s (120) (Call not implemented.)", window);
    qCWarning(qt_windows, "something else");

    ASSERT_EQ(heard.size(), 2);
    EXPECT_THAT(heard[0].toStdString(), testing::StartsWith("warning the system refused a DPI setting"));
    EXPECT_THAT(heard[0].toStdString(), testing::HasSubstr("(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)"));
    EXPECT_EQ(heard[1], "warning something else");
}

}  // namespace
}  // namespace halvorune::desktop
