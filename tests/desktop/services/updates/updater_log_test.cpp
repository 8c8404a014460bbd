#include "desktop/services/updates/updater_log.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QTemporaryDir>

#include "desktop/core/profile.h"
#include "desktop/services/updates/updater_hooks.h"
#include "tests/support/qt.h"
#include "tests/support/special_files.h"

namespace halvorune::desktop::updates {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

QStringList messages_of(const Events& events) {
    QStringList messages;
    for (const api::DiagnosticEvent& event : events) messages.append(event.message);
    return messages;
}

TEST(UpdaterHookSink, KeepsRealErrorsUntilTheyAreTaken) {
    UpdaterHookSink sink;
    sink.record("warn", "a warning");
    sink.record("error", "NotInstalled(x)");
    sink.record("error", "it is NOT PROPERLY INSTALLED");
    sink.record("ERROR", "can't write " + QDir::homePath() + "/x");
    EXPECT_THAT(messages_of(sink.take_hook_events()), ElementsAre("can't write ~/x"));
    sink.record("error", "too late");
    EXPECT_THAT(sink.take_hook_events(), IsEmpty());
}

TEST(UpdaterLog, FindsThisApplicationsErrorsWithTheirContinuations) {
    const QString text =
        "[setup:1] [23:50:00] [ERROR] ours\n\n  since it names HALVORUNE\n"
        "[setup:1] [23:50:01] [ INFO] done\n  and more\n"
        "[lib-cpp:1] [23:51:00] [ERROR] heard through the hook, halvorune\n  and more\n"
        "[stub:2] [00:04:00] [ERROR] somebody else's\n";
    const QDateTime modified({2025, 3, 2}, {0, 5}, Qt::UTC);

    const Events shared = scan_velopack_log(text, "velopack.log", modified, "Halvorune");
    ASSERT_THAT(messages_of(shared), ElementsAre("ours\n  since it names HALVORUNE"));
    EXPECT_EQ(shared[0].code, "installer_failed");
    EXPECT_EQ(shared[0].time_ms, modified.addSecs(-15 * 60).toMSecsSinceEpoch());
    EXPECT_EQ(scan_velopack_log(text, "velopack_Halvorune.log", modified, "Halvorune").size(), 2U);
}

TEST(UpdaterLog, ReadsEachWholeLineOnceAndOnlyTheEndOfARegularFile) {
    const QTemporaryDir folder;
    const QString log = folder.filePath("velopack_App.log");
    const QStringList logs = QStringList(log) + test::special_files(folder.path());
    const auto scan = [&](const QByteArray& content) {
        save_file(log, content);
        return messages_of(scan_updater_logs(logs, folder.filePath("state.json"), "App"));
    };
    const QByteArray error = "[update:1] [00:00:00] [ERROR] ";

    EXPECT_THAT(scan(error + "one\n" + error + "tw"), ElementsAre("one"));
    EXPECT_THAT(scan(error + "one\n" + error + "two\n"), ElementsAre("two"));
    EXPECT_THAT(scan(error + "one\n" + error + "two\n"), IsEmpty());
    EXPECT_THAT(scan(error + "anew\n"), ElementsAre("anew"));
    EXPECT_THAT(
        scan(error + "anew\n" + error + "buried\n" + QByteArray(2 << 20, 'x') + '\n' + error + "last\n"),
        ElementsAre("last"));
}

}  // namespace
}  // namespace halvorune::desktop::updates
