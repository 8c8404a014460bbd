#include "desktop/services/status_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "desktop/core/json_file.h"
#include "tests/support/qt.h"

namespace halvorune::desktop {
namespace {

TEST(StatusFile, SectionsComeAndGoWithTheirHandlesAndCannotTakeBuiltInNames) {
    auto file = std::make_unique<StatusFile>(QString());
    file->set_screen("watch");
    file->set_tiles({"base"});
    auto watch = file->section("watch");
    auto first = file->section("control");
    auto second = file->section("control");
    auto reserved = file->section("screen");
    watch.add_provider([] { return QJsonArray{"w"}; });
    first.add_provider([] { return QJsonArray{"c"}; });
    second.set(2);
    first.set(1);

    EXPECT_FALSE(reserved.set("mine"));
    EXPECT_EQ(file->document()["screen"], "watch");
    EXPECT_EQ(file->document()["tiles"], QJsonArray({"base", "c", "w"}));
    EXPECT_FALSE(file->document().contains("watch"));
    EXPECT_EQ(file->document()["control"], 2);

    second = {};
    EXPECT_EQ(file->document()["control"], 1);
    StatusSection kept = std::move(first);
    EXPECT_FALSE(first.is_registered() || first.set(4));
    EXPECT_TRUE(kept.is_registered());
    EXPECT_EQ(file->document()["control"], 1);
    kept.reset();
    EXPECT_FALSE(kept.is_registered() || kept.set(5));
    EXPECT_FALSE(file->document().contains("control"));
    EXPECT_EQ(file->document()["tiles"], QJsonArray({"base", "w"}));
    EXPECT_FALSE(file->write());
    file.reset();
    EXPECT_FALSE(watch.set(3));
}

// Twenty Channel names of a megabyte each made a 20 MB file, rewritten every second.
TEST(StatusFile, EveryTextIsCutToALine) {
    const QTemporaryDir dir;
    StatusFile file(dir.filePath("status.json"));
    const QString huge(1 << 20, u'x');
    const QString emoji = QString(StatusFile::most_text_chars - 2, u'y') + QString::fromUtf8("😀😀");
    auto control = file.section("control");
    QJsonArray channels;
    for (int i = 0; i < 20; ++i) channels.append(QJsonObject{{"name", huge}, {"note", QJsonArray{emoji}}});
    control.set(QJsonObject{{"channels", channels}});
    control.add_provider([&] { return QJsonArray{QJsonObject{{"name", huge}}}; });
    file.set_screen(huge);
    file.set_sender(QJsonObject{{"error", huge}});
    ASSERT_TRUE(file.write());

    EXPECT_LT(QFileInfo(file.path()).size(), 64 * 1024);
    const QJsonObject written = read_json_object_file(file.path()).value();
    const QString cut = written["control"]["channels"][19]["name"].toString();
    EXPECT_EQ(cut.size(), StatusFile::most_text_chars);
    EXPECT_TRUE(cut.endsWith(u'…'));
    EXPECT_EQ(written["control"]["channels"][0]["note"][0],
              QString(StatusFile::most_text_chars - 2, u'y') + u'…');
    EXPECT_EQ(written["tiles"][0]["name"], cut);
    EXPECT_EQ(written["screen"], cut);
    EXPECT_EQ(written["sender"]["error"], cut);
}

TEST(StatusFile, ATightReaderNeverSeesHalfAFile) {
    const QTemporaryDir dir;
    StatusFile file(dir.filePath("new/status.json"));
    file.start();

    // Windows refuses to open a file for a moment while another takes its place; what opens is whole.
    std::atomic<int> whole = 0, broken = 0;
    const std::jthread reader([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            QFile status(file.path());
            if (status.open(QIODevice::ReadOnly))
                ++(QJsonDocument::fromJson(status.readAll()).isObject() ? whole : broken);
        }
    });
    for (int i = 0; i < 30 || whole < 30; ++i) {
        file.set_sender(QString(100'000 + i, u'x'));
        [[maybe_unused]] const bool written = file.write();
#ifndef _WIN32
        // Windows refuses to replace a file while a reader holds it, and a reader this tight may hold it
        // through all of the writer's patience: that write gives up and leaves the last one whole.
        ASSERT_TRUE(written);
#endif
        ASSERT_EQ(broken, 0);
    }
}

}  // namespace
}  // namespace halvorune::desktop
