#include <gmock/gmock.h>

#include <QTemporaryDir>

#include <csignal>

#include "desktop/core/logger.h"
#include "desktop/core/profile.h"

namespace halvorune::desktop {
namespace {

#ifdef _WIN32
// Qt itself ends with a fail-fast exception there, which passes by the crash handler; an abort reaches it.
const auto ended_as_a_crash = testing::ExitedWithCode(3);
#else
const auto ended_as_a_crash = testing::KilledBySignal(SIGABRT);
#endif

TEST(Fatal, AFatalMessageIsWrittenAndEndsTheProgramAsACrash) {
    const QTemporaryDir dir;
    // On Windows a death test runs the test again in a process of its own, which finds the file by this.
    constexpr char shared[] = "HALVORUNE_FATAL_TEST_LOG";
    if (qEnvironmentVariableIsEmpty(shared)) qputenv(shared, dir.filePath("halvorune.log").toUtf8());
    const QString path = qEnvironmentVariable(shared);
    const auto fatal = [&] {
        LogStore store;
        Redactor redactor;
        Logger logger(store, redactor, {.echo_to_stderr = false});
        logger.open(path);
        install_logger(logger);
        qFatal("the last word");
    };
    EXPECT_EXIT(fatal(), ended_as_a_crash, "");
    EXPECT_THAT(read_file(path).toStdString(), testing::HasSubstr(" error app the last word"));
    qunsetenv(shared);
}

}  // namespace
}  // namespace halvorune::desktop
