// What a hostile update server can try. Updating itself is tested with the program, in tests/app.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <future>

#include "platform/linux/updater/download.h"
#include "platform/linux/updater/package.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/qt.h"

namespace halvorune::platform::updater {
namespace {

using testing::HasSubstr;

template <typename Work>
std::string failure_of(Work work) {
    try {
        work();
        return "none";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

TEST(Package, UnpacksNothingOutsideItsFolder) {
    const QTemporaryDir folder;
    const auto unpack_tar = [&](const QString& arguments) {
        QProcess tar;
        tar.setWorkingDirectory(folder.path());
        tar.start("sh", {"-c", "echo text >file; ln -sf .. link; tar -cP --format=ustar " + arguments});
        tar.waitForFinished();
        QBuffer archive;
        archive.setData(tar.readAll());
        archive.open(QIODevice::ReadOnly);
        return failure_of([&] { unpack(archive, folder.filePath("release")); });
    };
    EXPECT_THAT(unpack_tar("--transform s,^,a/../../escaped-, file"), HasSubstr("outside its folder"));
    EXPECT_THAT(unpack_tar("--transform s,^,$PWD/escaped-, file"), HasSubstr("outside its folder"));
    EXPECT_THAT(unpack_tar("link --transform s,^file,link/escaped-file, file"), HasSubstr("holds a link"));
    EXPECT_THAT(unpack_tar("file | head -c 514"), HasSubstr("cut short"));
    EXPECT_FALSE(QFile::exists(folder.filePath("escaped-file")));

    const QString deep = QString("folder/").repeated(20);
    EXPECT_EQ(unpack_tar("--transform s,^," + deep + ", file"), "none");
    EXPECT_EQ(QFileInfo(folder.filePath("release/" + deep + "file")).size(), 5);
}

TEST(Package, TheIndexNamesNoPaths) {
    const auto entry = [](const QString& version, const QString& file) {
        return QString(R"({"version": "%1", "file": "%2", "size": 1, "sha256": "%3"})")
            .arg(version, file, QString(64, 'a'));
    };
    const auto newest = [](const QStringList& entries) {
        return newest_package(R"({"packages": [)" + entries.join(',').toUtf8() + "]}");
    };
    EXPECT_EQ(
        newest({entry("1.9.0", "a.tar"), entry("1.10.0", "b.tar"), entry("1.10.0-rc.1", "c.tar")})->file,
        "b.tar");
    EXPECT_THROW(newest({entry("1.0.0", "../a.tar")}), std::runtime_error);
    EXPECT_THROW(newest({entry("1.0.0-/../..", "a.tar")}), std::runtime_error);
}

TEST(Package, AClaimedSizeMustFitTheBoundAndTheDisk) {
    const QTemporaryDir folder;
    const auto room_for = [&](qint64 size, qint64 most_bytes) {
        return failure_of([&] { require_room({.file = "a.tar", .size = size}, folder.path(), most_bytes); });
    };
    EXPECT_THAT(room_for(qint64{50} << 30, most_package_bytes),
                HasSubstr("a.tar claims 51200 MiB, more than"));
    EXPECT_THAT(room_for(qint64{1} << 60, INT64_MAX), HasSubstr("a.tar needs 2199023255552 MiB free in"));
    EXPECT_EQ(room_for(qint64{1} << 20, most_package_bytes), "none");
}

TEST(Download, TakesNoPlainHttpFromElsewhereAndNoMoreThanItWasPromised) {
    test::CannedHttpServer server;
    const auto fetch = [](const QUrl& url) {
        auto outcome = std::async(std::launch::async, [&] {
            QBuffer bytes;
            bytes.open(QIODevice::WriteOnly);
            const std::string failure = failure_of([&] { download(url, bytes, 4); });
            return failure + ' ' + bytes.data().toStdString();
        });
        EXPECT_TRUE(test::run_until(
            [&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return outcome.get();
    };
    EXPECT_THAT(fetch(QUrl("http://updates.invalid/a")), HasSubstr("only over HTTPS"));
    server.answer(302, "", "Location: http://updates.invalid/a\r\n");
    EXPECT_THAT(fetch(server.url("/a")), HasSubstr("only over HTTPS"));
    server.answer(200, "12345");
    EXPECT_THAT(fetch(server.url("/a")), HasSubstr("bigger"));
    server.answer(404, "no such package");
    EXPECT_EQ(fetch(server.url("/a")), "a: HTTP 404 ");
    server.answer(302, "moved", "Location: /b\r\n");
    server.answer(200, "1234");
    EXPECT_EQ(fetch(server.url("/a")), "none 1234");
}

}  // namespace
}  // namespace halvorune::platform::updater
