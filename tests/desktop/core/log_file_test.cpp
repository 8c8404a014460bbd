// The log's rotation while other programs read it, under a name in any script.

#include "desktop/core/log_file.h"

#include <gmock/gmock.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/special_files.h"

namespace halvorune::desktop {
namespace {

QByteArray text_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray("(unreadable)");
}

// Windows refuses to rename or delete a file that another program holds, unless both allow it; a reader that
// doesn't must cost neither generation its lines.
// Opening a pipe for writing would wait for a reader, for ever, before any window shows.
TEST(LogFile, RefusesWhatIsNotARegularFile) {
    const QTemporaryDir dir;
    for (const QString& special : test::special_files(QDir(dir.path()))) {
        SCOPED_TRACE(special.toStdString());
        LogFile log(1024);
        QString why;
        EXPECT_FALSE(log.open(special, &why));
        // Windows may refuse the test's pipe, which only sends, before its type is known.
        EXPECT_THAT(why,
                    testing::AnyOf(QString("not a regular file"), QString("can't be opened for writing")));
        log.write("nowhere\n");
        log.flush();
    }
    LogFile log(1024);
    EXPECT_TRUE(log.open(dir.filePath("logs/halvorune.log")));
}

TEST(LogFile, RotatesWhileOtherProgramsReadBothGenerations) {
    const QTemporaryDir dir;
    for (const QString& name : {QString("halvorune.log"), QString::fromUtf8("Zoë/Журнал 日志.log")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        LogFile log(16);
        ASSERT_TRUE(log.open(path));
        log.write("first line\n");
        log.flush();

        QFile reader(path);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        log.write("second line\n");
        log.flush();
        EXPECT_EQ(text_of(path + ".1"), "first line\n");
        EXPECT_EQ(text_of(path), "second line\n");

        QFile older_reader(path + ".1");
        ASSERT_TRUE(older_reader.open(QIODevice::ReadOnly));
        log.write("third line\n");
        log.flush();
        EXPECT_EQ(text_of(path + ".1"), "second line\n");
        EXPECT_EQ(text_of(path), "third line\n");
    }
}

// A program that tidies the logs away may move or delete the one being written; the program goes on writing
// to the file that it has open.
TEST(LogFile, OtherProgramsMayMoveAndDeleteTheLogWhileItIsWritten) {
    const QTemporaryDir dir;
    const QString path = dir.filePath("halvorune.log");
    LogFile log(1024);
    ASSERT_TRUE(log.open(path));
    log.write("first line\n");
    log.flush();

    ASSERT_TRUE(QFile::rename(path, path + ".moved"));
    log.write("second line\n");
    log.flush();
    EXPECT_EQ(text_of(path + ".moved"), "first line\nsecond line\n");
    EXPECT_TRUE(QFile::remove(path + ".moved"));
}

}  // namespace
}  // namespace halvorune::desktop
