// What a hostile update server can try. Updating itself is tested with the program, in tests/app.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <future>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/updater/download.h"
#include "platform/updater/package.h"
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

// One entry of a POSIX tar archive, padded to whole blocks.
QByteArray tar_entry(const QString& path, char type, const QByteArray& content = {},
                     const QByteArray& link = {}) {
    QByteArray header(512, '\0');
    const auto put = [&](int offset, const QByteArray& field) {
        header.replace(offset, field.size(), field);
    };
    QByteArray name = path.toUtf8(), prefix;
    if (name.size() > 100) {
        const qsizetype cut = name.indexOf('/', name.size() - 101);  // So that the name keeps 100 bytes.
        prefix = name.left(cut);
        name = name.mid(cut + 1);
    }
    put(0, name);
    put(100, "0000644");
    put(124, QByteArray::number(content.size(), 8).rightJustified(11, '0'));
    put(136, "00000000000");
    put(148, "        ");
    put(156, QByteArray(1, type));
    put(157, link);
    put(257, QByteArray("ustar\0", 6) + "00");
    put(345, prefix);
    int sum = 0;
    for (const char byte : header) sum += static_cast<unsigned char>(byte);
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
    return header + content + QByteArray((512 - content.size() % 512) % 512, '\0');
}

TEST(Package, UnpacksNothingOutsideItsFolder) {
    const QTemporaryDir folder;
    const auto unpack_tar = [&](const QByteArray& bytes) {
        QBuffer archive;
        archive.setData(bytes);
        archive.open(QIODevice::ReadOnly);
        return failure_of([&] { unpack(archive, folder.filePath("release")); });
    };
    const QByteArray end(1024, '\0');
    const auto file = [](const QString& path) { return tar_entry(path, '0', "text\n"); };
    EXPECT_THAT(unpack_tar(file("a/../../escaped-file") + end), HasSubstr("outside its folder"));
    EXPECT_THAT(unpack_tar(file(folder.filePath("escaped-file")) + end), HasSubstr("outside its folder"));
    EXPECT_THAT(unpack_tar(tar_entry("link", '2', {}, "..") + file("link/escaped-file") + end),
                HasSubstr("holds a link"));
    EXPECT_THAT(unpack_tar(file("file").left(514)), HasSubstr("cut short"));
    EXPECT_FALSE(QFile::exists(folder.filePath("escaped-file")));

    const QString deep = QString("folder/").repeated(20);
    EXPECT_EQ(unpack_tar(file(deep + "file") + end), "none");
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

#ifdef _WIN32
// The updater swaps the staged release in once the process that it was handed has ended, and leaves a
// whole release in "current" whichever state an earlier swap was cut off in.
class Swap : public testing::Test {
protected:
    void write_release(const QString& name, const QString& version) const {
        QDir(root.path()).mkpath(name);
        QFile marker(root.filePath(name + "/halvorune-install.json"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write(QString(R"({"id": "swap-test", "version": "%1", "program": "program.exe"})")
                         .arg(version)
                         .toUtf8());
    }

    QString version_in(const QString& name) const {
        QFile marker(root.filePath(name + "/halvorune-install.json"));
        if (!marker.open(QIODevice::ReadOnly)) return "none";
        return QJsonDocument::fromJson(marker.readAll())["version"].toString();
    }

    // Starts the updater, waiting for `waited`.
    HANDLE start_updater(HANDLE waited) const {
        std::wstring command = L"\"" HALVORUNE_UPDATER "\" \"" +
                               QDir::toNativeSeparators(root.path()).toStdWString() + L"\" program.exe " +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(waited));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, true, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &started));
        CloseHandle(started.hThread);
        return started.hProcess;
    }

    QTemporaryDir root;
};

TEST_F(Swap, WaitsForTheProgramToEndThenSwapsTheStagedReleaseIn) {
    write_release("current", "1.0.0");
    write_release("staged", "2.0.0");
    QDir(root.path()).mkpath("packages");
    SECURITY_ATTRIBUTES inheritable{
        .nLength = sizeof inheritable, .lpSecurityDescriptor = nullptr, .bInheritHandle = true};
    const HANDLE program = CreateEventW(&inheritable, true, false, nullptr);
    const HANDLE updater = start_updater(program);

    EXPECT_EQ(WaitForSingleObject(updater, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(version_in("current"), "1.0.0");
    SetEvent(program);
    ASSERT_EQ(WaitForSingleObject(updater, 60'000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exit_code = 1;
    GetExitCodeProcess(updater, &exit_code);
    EXPECT_EQ(exit_code, 0U);
    EXPECT_EQ(version_in("current"), "2.0.0");
    EXPECT_THAT(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                testing::ElementsAre("current"));
    CloseHandle(updater);
    CloseHandle(program);
}

TEST_F(Swap, LeavesAWholeReleaseAfterAnInterruptedSwap) {
    struct Case {
        const char* state;
        QStringList folders;  // Each holds the version after its name.
        QString current;
    };
    const Case cases[] = {
        {"cut off between its moves", {"retired 1.0.0", "staged 2.0.0"}, "2.0.0"},
        {"cut off after its moves", {"current 2.0.0", "retired 1.0.0"}, "2.0.0"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.state);
        QDir(root.path()).removeRecursively();
        for (const QString& folder : test.folders)
            write_release(folder.section(' ', 0, 0), folder.section(' ', 1));
        const HANDLE ended = CreateEventW(nullptr, true, true, nullptr);
        HANDLE inheritable = nullptr;
        DuplicateHandle(GetCurrentProcess(), ended, GetCurrentProcess(), &inheritable, 0, true,
                        DUPLICATE_SAME_ACCESS);
        const HANDLE updater = start_updater(inheritable);
        ASSERT_EQ(WaitForSingleObject(updater, 60'000), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(version_in("current"), test.current);
        EXPECT_THAT(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                    testing::ElementsAre("current"));
        for (const HANDLE handle : {updater, inheritable, ended}) CloseHandle(handle);
    }
}
#endif

}  // namespace
}  // namespace halvorune::platform::updater
