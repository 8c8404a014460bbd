// What a hostile update server can try. Updating itself is tested with the program, in tests/app.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <future>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "platform/files.h"
#include "platform/windows/child_process.h"
#include "platform/windows/updater/finish.h"
#include "platform/windows/updater/running_copies.h"
#include "platform/windows/updater/swap.h"
#endif

#include "platform/updater/download.h"
#include "platform/updater/install_marker.h"
#include "platform/updater/package.h"
#ifdef _WIN32
#include "platform/windows/updater/registration.h"
#endif
#include "platform/user_agent.h"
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
    // Windows takes "\\" for a separator, and a drive, a share or a stream for a place of its own.
    for (const QString& outside :
         {QString("a/../../escaped-file"), folder.filePath("escaped-file"), QString("..\\escaped-file"),
          QString("a\\..\\..\\escaped-file"), QString("C:escaped-file"), QString("C:/escaped-file"),
          QString("\\\\server\\share\\escaped-file"), QString("//server/share/escaped-file"),
          QString("file:stream"), QString(".//escaped-file"), QString("a//escaped-file"),
          QString("./a/.//escaped-file")}) {
        EXPECT_THAT(unpack_tar(file(outside) + end), HasSubstr("outside its folder"))
            << outside.toStdString();
    }
    // "." as the prefix and "/escaped-file" as the name, which a reader joins with a slash.
    QByteArray split = file("/escaped-file");
    split.replace(345, 1, ".");
    EXPECT_THAT(unpack_tar(split + end), HasSubstr("outside its folder"));
    EXPECT_THAT(unpack_tar(tar_entry("link", '2', {}, "..") + file("link/escaped-file") + end),
                HasSubstr("holds a link"));
    EXPECT_THAT(unpack_tar(file("file").left(514)), HasSubstr("cut short"));
    EXPECT_FALSE(QFile::exists(folder.filePath("escaped-file")));
    EXPECT_THAT(QDir(folder.path()).entryList({"*escaped*"}, QDir::AllEntries | QDir::Hidden),
                testing::IsEmpty());

    const QString deep = QString("folder/").repeated(20);
    EXPECT_EQ(unpack_tar(tar_entry("./", '5') + file(deep + "file") + end), "none");
    EXPECT_EQ(QFileInfo(folder.filePath("release/" + deep + "file")).size(), 5);
}

// Windows opens a device for such a name in any folder, and drops a dot or a blank at a name's end: unpacked
// there, the file would go to the device, or into another file.
TEST(Package, HoldsNoNameThatWindowsTakesForADeviceOrCutsShort) {
    const QTemporaryDir folder;
    const auto unpack_file = [&](const QString& path) {
        QBuffer archive;
        archive.setData(tar_entry(path, '0', "text\n") + QByteArray(1024, '\0'));
        archive.open(QIODevice::ReadOnly);
        return failure_of([&] { unpack(archive, folder.filePath("release")); });
    };
    for (const QString& refused : {QString("NUL"),
                                   QString("con"),
                                   QString("Aux.txt"),
                                   QString("prn.tar.gz"),
                                   QString("folder/nul .txt"),
                                   QString("COM1"),
                                   QString("lpt9.log"),
                                   QString("com0"),
                                   QString("COM\u00B9"),
                                   QString("lpt\u00B3.txt"),
                                   QString("NUL/file"),
                                   QString("file."),
                                   QString("file "),
                                   QString("folder./file"),
                                   QString("folder /file"),
                                   QString("CONIN$"),
                                   QString("conout$.txt"),
                                   QString("a<b"),
                                   QString("a>b"),
                                   QString("a\"b"),
                                   QString("a|b"),
                                   QString("a?b"),
                                   QString("a*b"),
                                   QString("folder?/file"),
                                   QString("a\tb"),
                                   QString("a\x01"),
                                   QString("a\x1F")}) {
        EXPECT_THAT(unpack_file(refused), HasSubstr("a name that Windows can't keep"))
            << refused.toStdString();
    }
    for (const QString& kept :
         {QString("null"), QString("console.txt"), QString("COM10"), QString("LPT"), QString("com\u2074"),
          QString("a.nul"), QString("./file.txt"), QString("a/./b"), QString("conin"), QString("CONOUT"),
          QString("a$b"), QString("a\x7F")}) {
        EXPECT_EQ(unpack_file(kept), "none") << kept.toStdString();
    }
}

// Windows keeps one file for two names that differ only in letter case, the last one written: of two install
// markers, the one that a setup didn't check.
TEST(Package, HoldsNoNameTwiceInAnyLetterCase) {
    const auto unpack_entries = [](const QList<QByteArray>& entries) {
        const QTemporaryDir folder;
        QBuffer archive;
        archive.setData(entries.join() + QByteArray(1024, '\0'));
        archive.open(QIODevice::ReadOnly);
        return failure_of([&] { unpack(archive, folder.filePath("release")); });
    };
    const auto file = [](const QString& path) { return tar_entry(path, '0', "text\n"); };
    const auto folder = [](const QString& path) { return tar_entry(path, '5'); };
    const QList<QByteArray> refused[] = {
        {file("./halvorune-install.json"), file("./halvorune-install.json")},
        {file("halvorune-install.json"), file("./Halvorune-Install.JSON")},
        {file("Qt6Core.dll"), file("qt6core.DLL")},
        {folder("platforms/"), file("a"), file("PLATFORMS")},
        {file("a/b"), file("./a/./B")},
        {file(QString::fromUtf8("\u00C4rger.txt")), file(QString::fromUtf8("\u00E4rger.txt"))},
        {file(QString::fromUtf8("\u0414\u0430")), file(QString::fromUtf8("\u0434\u0410"))},
        {file(QString::fromUtf8("\u0141\u00FF")), file(QString::fromUtf8("\u0142\u0178"))},
        // A folder that a path implies is one folder on Windows, whatever the spelling of each.
        {folder("current/"), file("curRent/halvorune.exe")},
        {file("a/x"), file("A/y")},
        {folder("a/"), folder("./a/")},
        {file("a"), file("a/b")},
    };
    for (const QList<QByteArray>& entries : refused) {
        EXPECT_THAT(unpack_entries(entries), HasSubstr("twice")) << entries.join().toStdString();
    }
    const QList<QByteArray> kept[] = {
        {folder("./"), folder("./a/"), file("./a/b"), file("./b")},
        {file("a.dll"), file("a.dl"), file("a.dll.txt"), file("a/a.dll")},
        {file(QString::fromUtf8("stra\u00DFe")), file("strasse")},
        {file("a/b"), folder("a/"), file("./a/c")},
    };
    for (const QList<QByteArray>& entries : kept) {
        EXPECT_EQ(unpack_entries(entries), "none") << entries.join().toStdString();
    }
}

// The archive is in name order, so its marker comes before most of the release: a setup or a start that is
// ended from Task Manager, or a power cut, stops anywhere in it.
TEST(Package, AnUnpackThatIsCutOffLeavesNoMarkerAndNothingWhole) {
    const QByteArray marker =
        R"({"id": "t", "version": "1.0.0", "program": "z.exe", "files": {"a.dll": 600, "z.exe": 700}})";
    const QByteArray archive = tar_entry("./", '5') + tar_entry("./a.dll", '0', QByteArray(600, 'a')) +
                               tar_entry("./halvorune-install.json", '0', marker) +
                               tar_entry("./z.exe", '0', QByteArray(700, 'z')) + QByteArray(1024, '\0');
    for (qsizetype cut = 512; cut <= archive.size(); cut += 512) {
        SCOPED_TRACE(cut);
        const QTemporaryDir folder;
        QBuffer bytes;
        bytes.setData(archive.left(cut));
        bytes.open(QIODevice::ReadOnly);
        const std::string failure = failure_of([&] { unpack(bytes, folder.path()); });
        const std::string missing = missing_from_release(QFileInfo(folder.path()).filesystemFilePath());
        if (cut < archive.size() - 512) {  // The reader ends at the first of the two empty blocks.
            EXPECT_THAT(failure, HasSubstr("cut short"));
            EXPECT_FALSE(QFile::exists(folder.filePath("halvorune-install.json")));
            EXPECT_EQ(missing, "no install marker");
        } else {
            EXPECT_EQ(missing, "") << failure;
        }
    }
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
    // What the program itself would not take for a version.
    for (const char* version : {"0.4.00", "1.2.3-01", "1.2.3-a..b", "4294967296.0.0", "v1.2.3", "1.2.3+b"})
        EXPECT_THROW(newest({entry(version, "a.tar")}), std::runtime_error) << version;
}

// As the installer reads it: on a worker thread, whose stack on Windows is 1 MiB.
TEST(Package, AnIndexOfEndlessNamesIsRefusedWithoutExhaustingTheStack) {
    const QString endless(400'000, 'a');
    const QString entries[] = {
        QString(R"({"version": "1.0.0-%1", "file": "a.tar", "size": 1, "sha256": "%2"})")
            .arg(endless, QString(64, 'a')),
        QString(R"({"version": "1.0.0", "file": "%1.tar", "size": 1, "sha256": "%2"})")
            .arg(endless, QString(64, 'a')),
        QString(R"({"version": "1.0.0", "file": "a.tar", "size": 1, "sha256": "%1"})").arg(endless),
    };
    for (const QString& entry : entries) {
        std::string failure;
        QThread* const reader = QThread::create([&] {
            failure = failure_of([&] { newest_package(R"({"packages": [)" + entry.toUtf8() + "]}"); });
        });
        reader->setStackSize(1 << 20);
        reader->start();
        reader->wait();
        delete reader;
        EXPECT_EQ(failure, "a package needs a version, a plain file name, a size and a SHA-256");
    }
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
    server.answer_always("/a", 302, "moved", "Location: /b\r\n");
    server.answer(200, "1234");
    EXPECT_EQ(fetch(server.url("/a")), "none 1234");
    EXPECT_EQ(server.requests.back().headers.value("user-agent"), platform::user_agent());
    server.answer_always("/c", 302, "", "Location: /c\r\n");
    EXPECT_THAT(fetch(server.url("/c")), HasSubstr("redirected too often"));
}

// Runs a download on a thread of its own, as the installer does, while the server answers on this one.
template <typename Fetch>
std::string finish(Fetch fetch) {
    auto outcome = std::async(std::launch::async, [&] { return failure_of(fetch); });
    EXPECT_TRUE(test::run_until(
        [&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return outcome.get();
}

TEST(Download, FailsWhenTheServerDripsItsBody) {
    test::CannedHttpServer server;
    server.answer_without_end("x", 20);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    const Progress least{.window = std::chrono::milliseconds(300), .least_bytes = 1024};
    EXPECT_THAT(finish([&] { download(server.url("/a"), bytes, 1 << 20, least); }),
                HasSubstr("a: it stalled"));
}

// A disk that is slow for a moment and full soon after, and notes the most that it is given at once. Full,
// so that the download ends after a few turns of the server's loop, however slowly a busy machine turns it.
class SlowDisk : public QIODevice {
public:
    SlowDisk() { open(QIODevice::WriteOnly); }
    qint64 largest_write = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        if (written_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        largest_write = std::max(largest_write, size);
        if (written_ >= room_) {
            setErrorString("the disk is full");
            return -1;
        }
        written_ += size;
        return size;
    }

private:
    static constexpr qint64 room_ = qint64{4} << 20;
    qint64 written_ = 0;
};

TEST(Download, HoldsLittleInMemoryWhileTheDiskIsSlow) {
    test::CannedHttpServer server;
    server.answer_without_end(QByteArray(64 << 10, 'x'));
    SlowDisk disk;
    EXPECT_THAT(finish([&] { download(server.url("/a"), disk, qint64{64} << 20); }),
                HasSubstr("the disk is full"));
    EXPECT_LE(disk.largest_write, qint64{1} << 20);
}

#ifdef _WIN32
// A virus scanner reads each file as soon as it is written, and Windows renames no file that another program
// holds open without sharing its deletion. Wine renames it all the same, so only Windows shows the unpacking
// fail here without its wait; Wine shows that the file arrives whole while the scanner holds it.
TEST(Package, UnpacksAFileThatAScannerHoldsForAMoment) {
    const QTemporaryDir folder;
    const std::wstring partial =
        QDir::toNativeSeparators(folder.filePath("release/big.bin.partial")).toStdWString();
    auto scanner = std::async(std::launch::async, [&] {
        HANDLE file = INVALID_HANDLE_VALUE;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (file == INVALID_HANDLE_VALUE && std::chrono::steady_clock::now() < give_up) {
            file = CreateFileW(partial.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (file == INVALID_HANDLE_VALUE) return false;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        CloseHandle(file);
        return true;
    });
    constexpr qsizetype size = 32 << 20;
    QBuffer archive;
    archive.setData(tar_entry("big.bin", '0', QByteArray(size, 'x')) + QByteArray(1024, '\0'));
    archive.open(QIODevice::ReadOnly);
    EXPECT_EQ(failure_of([&] { unpack(archive, folder.filePath("release")); }), "none");
    EXPECT_TRUE(scanner.get()) << "the scanner never saw the file";
    EXPECT_EQ(QFileInfo(folder.filePath("release/big.bin")).size(), size);
}

// The updater swaps the staged release in once the process that it was handed has ended, and leaves a
// whole release in "current" whichever state an earlier swap was cut off in. It is started from "current",
// as a program started by a shortcut would start it, and the program that it starts again writes down
// where it works and what it was told.
class Swap : public testing::Test {
protected:
    Swap() {
        // The updater's log goes where the program's next start looks for it.
        SetEnvironmentVariableW(L"LOCALAPPDATA",
                                QDir::toNativeSeparators(user_data.path()).toStdWString().c_str());
    }
    ~Swap() override { SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr); }

    void write_release(const QString& name, const QString& version) const {
        QDir(root.path()).mkpath(name);
        QFile marker(root.filePath(name + "/halvorune-install.json"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write(
            QString(
                R"({"id": "%1", "version": "%2", "program": "program.exe", "files": {"program.exe": %3}})")
                .arg(QString::fromStdWString(id), version,
                     QString::number(QFileInfo(HALVORUNE_REPORTER).size()))
                .toUtf8());
        marker.close();
        ASSERT_TRUE(replace(HALVORUNE_REPORTER, root.filePath(name + "/program.exe")));
        // What each release carries for the root.
        ASSERT_TRUE(replace(HALVORUNE_UPDATER, root.filePath(name + "/halvorune-updater.exe")));
        ASSERT_TRUE(replace(HALVORUNE_LAUNCHER, root.filePath(name + "/halvorune-launcher.exe")));
    }
    static bool replace(const QString& from, const QString& to) {
        QFile::remove(to);
        return QFile::copy(from, to);
    }
    std::wstring displayed_version() const {
        wchar_t version[64] = {};
        DWORD size = sizeof version;
        RegGetValueW(HKEY_CURRENT_USER,
                     (L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id).c_str(),
                     L"DisplayVersion", RRF_RT_REG_SZ, nullptr, version, &size);
        return version;
    }
    // The entry under the current user's Uninstall key is one for the whole Wine prefix, whose tests run side
    // by side: each test process has its own.
    const std::wstring id = L"swap-test-" + std::to_wstring(GetCurrentProcessId());

    // A process that the updater can wait for, as for the program that hands over: started suspended, it
    // ends when the test ends it. Its handle is inherited.
    static PROCESS_INFORMATION waiting_process() {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        std::wstring command = L"\"" HALVORUNE_REPORTER "\"";
        EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, false,
                                   CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &startup,
                                   &started));
        // Wine passes on no handle that CreateProcessW made inheritable, and one that DuplicateHandle did.
        HANDLE inherited = nullptr;
        EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), started.hProcess, GetCurrentProcess(), &inherited, 0,
                                    true, DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
        started.hProcess = inherited;
        return started;
    }
    static void end(const PROCESS_INFORMATION& process) {
        TerminateProcess(process.hProcess, 0);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    static std::wstring handle_text(HANDLE handle) {
        return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
    }
    std::wstring native(const QString& name = {}) const {
        return QDir::toNativeSeparators(name.isEmpty() ? root.path() : root.filePath(name)).toStdWString();
    }

    QString version_in(const QString& name) const {
        QFile marker(root.filePath(name + "/halvorune-install.json"));
        if (!marker.open(QIODevice::ReadOnly)) return "none";
        return QJsonDocument::fromJson(marker.readAll())["version"].toString();
    }

    QStringList folders() const { return QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // Runs the updater to its end, once the process that it waits for has ended; with `restart` it starts
    // the program again. Gives its exit code.
    DWORD update(bool restart = false) const {
        // The root's copy, as the program starts it.
        const QString updater = root.filePath("halvorune-updater.exe");
        QFile::remove(updater);
        EXPECT_TRUE(QFile::copy(HALVORUNE_UPDATER, updater));
        const PROCESS_INFORMATION ended = waiting_process();
        TerminateProcess(ended.hProcess, 0);
        std::wstring command = command_line(
            {native("halvorune-updater.exe"), native(), L"program.exe", handle_text(ended.hProcess)});
        if (restart)
            command += L" --restart \"" + QDir::toNativeSeparators(report_path()).toStdWString() + L'"';
        // Where the program worked, when there is one.
        const QString from = QDir(root.filePath("current")).exists() ? root.filePath("current") : root.path();
        const std::wstring folder = QDir::toNativeSeparators(from).toStdWString();
        const PROCESS_INFORMATION started = start(command, folder);
        EXPECT_EQ(WaitForSingleObject(started.hProcess, 120'000), static_cast<DWORD>(WAIT_OBJECT_0));
        DWORD exit_code = 99;
        GetExitCodeProcess(started.hProcess, &exit_code);
        for (const HANDLE handle : {started.hThread, started.hProcess}) CloseHandle(handle);
        end(ended);
        return exit_code;
    }

    // Every file below the root, with its size.
    QStringList files() const {
        QStringList found;
        QDirIterator entries(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            entries.next();
            found.append(QDir(root.path()).relativeFilePath(entries.filePath()) + " " +
                         QString::number(entries.fileInfo().size()));
        }
        found.sort();
        return found;
    }

    // Without a console: Wine would start one for it, in the same working folder, and that would hold it.
    static PROCESS_INFORMATION start(std::wstring command, const std::wstring& folder,
                                     STARTUPINFOW startup = {}) {
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, true, DETACHED_PROCESS, nullptr,
                                   folder.c_str(), &startup, &started));
        return started;
    }

    QString report_path() const { return user_data.filePath("report.txt"); }
    // What the restarted program wrote: its working folder, whether it was told of a failed swap, and the
    // rest of its arguments.
    QStringList report() const {
        QStringList lines;
        (void)test::run_until([&] {
            QFile file(report_path());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
            lines = QString::fromUtf8(file.readAll()).split('\n');
            return true;
        });
        return lines.mid(0, lines.size() - 1);
    }

    std::filesystem::path root_path() const { return QFileInfo(root.path()).filesystemFilePath(); }

    // The root's launcher, with the report's path and `arguments` after it.
    PROCESS_INFORMATION launch(const std::vector<std::wstring>& arguments = {},
                               const STARTUPINFOW& startup = {}) const {
        const QString launcher = root.filePath("halvorune.exe");
        QFile::remove(launcher);
        EXPECT_TRUE(QFile::copy(HALVORUNE_LAUNCHER, launcher));
        std::vector<std::wstring> words{QDir::toNativeSeparators(launcher).toStdWString(),
                                        QDir::toNativeSeparators(report_path()).toStdWString()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return start(command_line(words), QDir::toNativeSeparators(user_data.path()).toStdWString(), startup);
    }

    static DWORD exit_code_of(const PROCESS_INFORMATION& started, DWORD patience_ms = 60'000) {
        EXPECT_EQ(WaitForSingleObject(started.hProcess, patience_ms), static_cast<DWORD>(WAIT_OBJECT_0));
        DWORD exit_code = 99;
        GetExitCodeProcess(started.hProcess, &exit_code);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        return exit_code;
    }
    QString log() const {
        QFile file(user_data.filePath("velopack/velopack_" + QString::fromStdWString(id) + ".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Opens a folder as a process that works in it, or a scanner that reads it, does: Windows then refuses
    // to move it, and so does Wine.
    HANDLE hold(const QString& name) const {
        return CreateFileW(QDir::toNativeSeparators(root.filePath(name)).toStdWString().c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }

    QTemporaryDir root, user_data;
};

TEST_F(Swap, WaitsForTheProgramToEndThenSwapsTheStagedReleaseInAndStartsItFromTheRoot) {
    write_release("current", "1.0.0");
    write_release("staged", "2.0.0");
    QDir(root.path()).mkpath("packages");
    const PROCESS_INFORMATION program = waiting_process();
    std::wstring command = L"\"" HALVORUNE_UPDATER "\" \"" + native() + L"\" program.exe " +
                           handle_text(program.hProcess) + L" --restart \"" +
                           QDir::toNativeSeparators(report_path()).toStdWString() + L'"';
    const PROCESS_INFORMATION updater =
        start(command, QDir::toNativeSeparators(root.filePath("current")).toStdWString());

    EXPECT_EQ(WaitForSingleObject(updater.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(version_in("current"), "1.0.0");
    TerminateProcess(program.hProcess, 0);
    ASSERT_EQ(WaitForSingleObject(updater.hProcess, 60'000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exit_code = 1;
    GetExitCodeProcess(updater.hProcess, &exit_code);
    EXPECT_EQ(exit_code, 0U) << log().toStdString();
    EXPECT_EQ(version_in("current"), "2.0.0");
    EXPECT_THAT(folders(), testing::ElementsAre("current"));
    EXPECT_THAT(report(), testing::ElementsAre(QDir::toNativeSeparators(root.path()), ""));
    for (const HANDLE handle : {updater.hThread, updater.hProcess}) CloseHandle(handle);
    end(program);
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
        update();
        EXPECT_EQ(version_in("current"), test.current);
        EXPECT_THAT(folders(), testing::ElementsAre("current"));
    }
}

// The launcher's arguments reach the program as they were given, whichever characters they hold, and the
// program's exit code comes back.
TEST_F(Swap, TheLauncherLeavesAWholeReleaseAndStartsItFromTheRootWithItsArguments) {
    struct Case {
        const char* state;
        QStringList folders;  // Each holds the version after its name.
        QString current;
    };
    const Case cases[] = {
        {"as installed", {"current 1.0.0"}, "1.0.0"},
        {"cut off between its moves", {"retired 1.0.0", "staged 2.0.0"}, "2.0.0"},
        {"cut off between its moves with nothing staged", {"retired 1.0.0"}, "1.0.0"},
        {"cut off after its moves", {"current 2.0.0", "retired 1.0.0"}, "2.0.0"},
    };
    const std::vector<std::wstring> arguments{L"--profile", L"C:\\Users\\José Müller\\a b\\", L"say \"hi\"",
                                              L"", L"日志"};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.state);
        QDir(root.path()).removeRecursively();
        QFile::remove(report_path());
        for (const QString& folder : test.folders)
            write_release(folder.section(' ', 0, 0), folder.section(' ', 1));
        // The program's exit code, which `start /wait` shows.
        EXPECT_EQ(exit_code_of(launch(arguments)), arguments.size()) << log().toStdString();
        EXPECT_EQ(version_in("current"), test.current);
        EXPECT_THAT(folders(), testing::ElementsAre("current"));
        QStringList expected{QDir::toNativeSeparators(root.path()), ""};
        for (const std::wstring& argument : arguments) expected.append(QString::fromStdWString(argument));
        EXPECT_EQ(report(), expected);
    }
}

// As the Start menu's shortcut starts it, with the window minimised: the taskbar knows the program's window
// by the shortcut, and the window shows as the member chose.
TEST_F(Swap, TheLauncherPassesOnHowItsWindowWasToShowAndTheShortcutThatStartedIt) {
    write_release("current", "1.0.0");
    std::wstring shortcut =
        L"C:\\Users\\José\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Halvorune.lnk";
    STARTUPINFOW startup{};
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_TITLEISLINKNAME;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    startup.lpTitle = shortcut.data();
    EXPECT_EQ(exit_code_of(launch({}, startup)), 0U) << log().toStdString();
    QFile told(report_path() + ".startup");
    ASSERT_TRUE(told.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(QString::fromUtf8(told.readAll()),
              QString("%1\n%2\n").arg(SW_SHOWMINNOACTIVE).arg(QString::fromStdWString(shortcut)));

    // Started otherwise, it passes on nothing of the kind.
    EXPECT_EQ(exit_code_of(launch()), 0U);
    told.close();
    ASSERT_TRUE(told.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(told.readAll(), "-\n-\n");
}

// Windows looks beside a program first for a DLL that it imports and that is no Known DLL, and so does
// LoadLibrary for one named without its folder: a DLL planted beside the setup in Downloads, or beside the
// uninstaller's copy in the temporary folder, would run inside them. Wine takes its own DLL of such a name
// unless told to prefer one beside the program, as Windows does, which it is told here.
TEST_F(Swap, NoProgramLoadsASystemDllThatLiesBesideIt) {
    const QTemporaryDir downloads;
    for (const char* name : {"bcrypt.dll", "rstrtmgr.dll"})
        ASSERT_TRUE(QFile::copy(HALVORUNE_PLANTED_LIBRARY, downloads.filePath(name)));
    ASSERT_TRUE(QFile::copy(HALVORUNE_UPDATER, downloads.filePath("halvorune-updater.exe")));
    // It carries an empty release, whose SHA-256 it checks before it finds no marker in it.
    QFile setup(downloads.filePath("halvorune-setup.exe"));
    QFile built(HALVORUNE_SETUP);
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly) && built.open(QIODevice::ReadOnly));
    setup.write(built.readAll());
    const QByteArray empty_sha256 = QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex();
    setup.write(("halvorune-release 0 " + empty_sha256).leftJustified(127, ' ') + '\n');
    setup.close();
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"bcrypt,rstrtmgr=n,b");
    const std::wstring folder = QDir::toNativeSeparators(downloads.path()).toStdWString();
    EXPECT_EQ(exit_code_of(start(L'"' + folder + L"\\halvorune-setup.exe\" --quiet", folder)), 1U);
    QFile setup_log(user_data.filePath("velopack/velopack_Halvorune.log"));
    ASSERT_TRUE(setup_log.open(QIODevice::ReadOnly));
    EXPECT_THAT(setup_log.readAll().toStdString(), HasSubstr("[ERROR] the package is cut short"));
    EXPECT_EQ(exit_code_of(start(L'"' + folder + L"\\halvorune-updater.exe\"", folder)), 2U);
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", nullptr);
    EXPECT_THAT(QDir(downloads.path()).entryList({"*.loaded"}), testing::IsEmpty());
}

// What a setup or a start that was ended half-way through its unpack leaves, from the last round's setup
// too, which unpacked straight into "staged": the marker came early in the archive.
TEST_F(Swap, AStagedReleaseThatIsNotWholeIsClearedAwayAndTheReleaseThereStarts) {
    struct Case {
        const char* state;
        const char* before;  // The folder that holds 1.0.0.
    };
    for (const Case& test : {Case{"beside the current release", "current"},
                             Case{"cut off between the swap's moves", "retired"}}) {
        SCOPED_TRACE(test.state);
        QDir(root.path()).removeRecursively();
        QFile::remove(report_path());
        write_release(test.before, "1.0.0");
        write_release("staged", "2.0.0");
        QFile program(root.filePath("staged/program.exe"));
        ASSERT_TRUE(program.resize(program.size() / 2));
        QDir(root.path()).mkpath("unpacking-4242/platforms");
        EXPECT_EQ(exit_code_of(launch()), 0U) << log().toStdString();
        EXPECT_EQ(version_in("current"), "1.0.0");
        EXPECT_THAT(folders(), testing::ElementsAre("current"));
        EXPECT_THAT(report(), testing::ElementsAre(QDir::toNativeSeparators(root.path()), ""));
        EXPECT_THAT(log().toStdString(),
                    HasSubstr("[ERROR] the staged release isn't whole (program.exe isn't whole)"));
    }
}

// A setup that unpacks, or one that is stuck, holds the installation's lock: a start says so, and goes on
// once it is free.
TEST_F(Swap, TheLauncherShowsTheNoteWhileTheInstallationChangesThenStarts) {
    write_release("current", "1.0.0");
    auto change = std::make_unique<FileLock>(root_path() / ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(change->held());
    const PROCESS_INFORMATION launcher = launch();
    const auto note_shown = [&] {
        struct Search {
            DWORD process;
            bool found = false;
        } search{launcher.dwProcessId};
        EnumWindows(
            [](HWND window, LPARAM found) {
                auto& search = *reinterpret_cast<Search*>(found);
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t title[64] = {};
                GetWindowTextW(window, title, 64);
                search.found =
                    search.found || (process == search.process && std::wstring(title) == L"Halvorune");
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    };
    EXPECT_TRUE(test::run_until(note_shown));
    EXPECT_FALSE(QFile::exists(report_path()));
    change.reset();
    EXPECT_EQ(exit_code_of(launcher), 0U) << log().toStdString();
    EXPECT_THAT(report(), testing::ElementsAre(QDir::toNativeSeparators(root.path()), ""));
    EXPECT_THAT(log().toStdString(),
                HasSubstr("[INFO] waiting for another program to finish changing the installation"));
}

// The marker in "current" is a file that anyone may write: a program that its list doesn't hold, outside the
// release or in it, never runs, and the member is told why.
TEST_F(Swap, TheLauncherStartsOnlyAProgramOfTheReleasesList) {
    for (const QString& program :
         {QString("../program.exe"), QString("C:/program.exe"), QString("other.exe")}) {
        SCOPED_TRACE(program.toStdString());
        QFile::remove(report_path());
        QDir(root.filePath("current")).removeRecursively();
        write_release("current", "1.0.0");
        QFile marker(root.filePath("current/halvorune-install.json"));
        ASSERT_TRUE(marker.open(QIODevice::ReadWrite));
        const QByteArray text = marker.readAll().replace(R"("program": "program.exe")",
                                                         R"("program": ")" + program.toUtf8() + '"');
        marker.resize(0);
        marker.write(text);
        marker.close();
        for (const QString& probe : {root.filePath("program.exe"), root.filePath("current/other.exe")})
            ASSERT_TRUE(QFile::exists(probe) || QFile::copy(HALVORUNE_REPORTER, probe));
        const PROCESS_INFORMATION launcher = launch();
        EXPECT_TRUE(test::run_until([&] { return log().contains("names no program of its release"); }));
        // Its message waits for the member.
        const auto close_messages = [](HWND window, LPARAM process) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == static_cast<DWORD>(process)) PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        };
        EXPECT_TRUE(test::run_until([&] {
            EnumWindows(close_messages, static_cast<LPARAM>(launcher.dwProcessId));
            return WaitForSingleObject(launcher.hProcess, 100) == WAIT_OBJECT_0;
        }));
        EXPECT_EQ(exit_code_of(launcher), 1U);
        EXPECT_FALSE(QFile::exists(report_path()));
    }
}

// An uninstall runs the root's updater, and a launcher waits in the root for its program: the setup and the
// updater replace them all the same. Windows renames a program that runs, and replaces none; Wine replaces
// it, so only Windows moves it aside.
TEST_F(Swap, TheRootsProgramsAreReplacedWhileTheyRun) {
    write_release("current", "2.0.0");
    ASSERT_TRUE(QFile::copy(HALVORUNE_UPDATER, root.filePath("halvorune-updater.exe")));
    QFile::remove(root.filePath("current/halvorune-updater.exe"));
    ASSERT_TRUE(QFile::copy(HALVORUNE_REPORTER, root.filePath("current/halvorune-updater.exe")));
    // The root's updater, waiting for a process that doesn't end until the test lets it.
    const PROCESS_INFORMATION waited = waiting_process();
    const PROCESS_INFORMATION running = start(command_line({native("halvorune-updater.exe"), native(),
                                                            L"program.exe", handle_text(waited.hProcess)}),
                                              native());
    EXPECT_EQ(WaitForSingleObject(running.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(place_root_programs(root_path()), L"");
    EXPECT_EQ(QFileInfo(root.filePath("halvorune-updater.exe")).size(), QFileInfo(HALVORUNE_REPORTER).size());
    EXPECT_EQ(QFileInfo(root.filePath("halvorune.exe")).size(), QFileInfo(HALVORUNE_LAUNCHER).size());
    end(waited);
    exit_code_of(running);
    remove_set_aside(root_path());
    EXPECT_THAT(QDir(root.path()).entryList({"*.old-*"}, QDir::Files), testing::IsEmpty());
}

// A copy started while the updater hands over would start the release that is going away, or hold it.
TEST_F(Swap, TheLauncherWaitsForTheHandOverToEndThenStartsTheNewRelease) {
    write_release("current", "2.0.0");
    auto hand_over = std::make_unique<HandOver>(root_path());
    ASSERT_TRUE(hand_over->held());
    const PROCESS_INFORMATION launcher = launch();
    EXPECT_EQ(WaitForSingleObject(launcher.hProcess, 1'500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(QFile::exists(report_path()));
    hand_over.reset();
    EXPECT_EQ(exit_code_of(launcher), 0U) << log().toStdString();
    EXPECT_THAT(report(), testing::ElementsAre(QDir::toNativeSeparators(root.path()), ""));
    EXPECT_THAT(log().toStdString(), HasSubstr("[stub:"));
}

// The copy that handed over is one of those that hold "current"; a second one, side by side, is another.
TEST_F(Swap, WaitsForEveryCopyToEndAndPutsTheNewReleasesLauncherInTheRoot) {
    write_release("current", "1.0.0");
    write_release("staged", "2.0.0");
    auto second_copy = std::make_unique<RunningMark>(root_path());
    ASSERT_TRUE(second_copy->held());
    auto updating = std::async(std::launch::async, [this] { return update(); });
    EXPECT_EQ(updating.wait_for(std::chrono::milliseconds(1'500)), std::future_status::timeout);
    EXPECT_EQ(version_in("current"), "1.0.0");
    EXPECT_TRUE(handing_over(root_path()));
    second_copy.reset();
    EXPECT_EQ(updating.get(), 0U) << log().toStdString();
    EXPECT_EQ(version_in("current"), "2.0.0");
    EXPECT_FALSE(handing_over(root_path()));
    QFile launcher(root.filePath("halvorune.exe"));
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
    EXPECT_EQ(launcher.size(), QFileInfo(HALVORUNE_LAUNCHER).size());
}

// A virus scanner may read the release that was just unpacked for a while; a program that stands in
// "current" holds it for as long as it runs.
TEST_F(Swap, WaitsForAFolderThatIsHeldForAMomentAndKeepsBothReleasesWhenItStaysHeld) {
    write_release("current", "1.0.0");
    write_release("staged", "2.0.0");
    HANDLE held = hold("staged");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto let_go = std::async(std::launch::async, [&held] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        CloseHandle(std::exchange(held, INVALID_HANDLE_VALUE));
    });
    EXPECT_EQ(update(), 0U) << log().toStdString();
    let_go.get();
    EXPECT_EQ(version_in("current"), "2.0.0");
    EXPECT_THAT(folders(), testing::ElementsAre("current"));

    write_release("staged", "3.0.0");
    held = hold("staged");
    EXPECT_EQ(update(/*restart=*/true), 1U);
    CloseHandle(held);
    EXPECT_EQ(version_in("current"), "2.0.0");
    EXPECT_EQ(version_in("staged"), "3.0.0");
    EXPECT_THAT(folders(), testing::ElementsAre("current", "staged"));
    EXPECT_THAT(log().toStdString(), HasSubstr("] [ERROR] can't move in"));
    // The release that is there runs once, and the next start tries again.
    EXPECT_THAT(report(), testing::ElementsAre(QDir::toNativeSeparators(root.path()), "1"));
    EXPECT_EQ(update(), 0U);
    EXPECT_EQ(version_in("current"), "3.0.0");
    EXPECT_THAT(folders(), testing::ElementsAre("current"));
}

// The updater is started by the program with its own root and its own process; started by anything else,
// with a member's folder or a handle that is none, it changes nothing, and says so.
TEST_F(Swap, RefusesWhatIsNoInstallationOrNoProcessAndChangesNothing) {
    const QTemporaryDir member;
    for (const char* name :
         {"staged/report.docx", "retired/old.docx", "unpacking-notes/a.txt", "current/b.txt"}) {
        QDir(member.path()).mkpath(QFileInfo(name).path());
        QFile file(member.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the member's");
    }
    write_release("current", "1.0.0");
    write_release("staged", "2.0.0");
    ASSERT_TRUE(QFile::copy(HALVORUNE_UPDATER, root.filePath("halvorune-updater.exe")));
    const PROCESS_INFORMATION program = waiting_process();
    TerminateProcess(program.hProcess, 0);
    const HANDLE event = CreateEventW(nullptr, true, true, nullptr);
    HANDLE not_a_process = nullptr;
    DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &not_a_process, 0, true,
                    DUPLICATE_SAME_ACCESS);
    const std::wstring folder = QDir::toNativeSeparators(member.path()).toStdWString(),
                       process = handle_text(program.hProcess);
    struct Case {
        const char* what;
        std::vector<std::wstring> arguments;
    };
    const Case cases[] = {
        {"a member's folder", {folder, L"x.exe", process}},
        {"a member's folder and the program's name", {folder, L"program.exe", process}},
        {"a handle of 0", {native(), L"program.exe", L"0"}},
        {"a handle that is no process's", {native(), L"program.exe", handle_text(not_a_process)}},
        {"a program outside the release", {native(), L"..\\program.exe", process}},
        {"the last step of an uninstall, from the installed copy",
         {L"--finish-uninstall", native(), process}},
    };
    const QStringList before = files();
    const QStringList members = QDir(member.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Started as the root's copy would be, from the build's.
        std::vector<std::wstring> words{L"" HALVORUNE_UPDATER};
        words.insert(words.end(), test.arguments.begin(), test.arguments.end());
        EXPECT_EQ(exit_code_of(start(command_line(words), folder)), 2U);
        EXPECT_EQ(files(), before);
        EXPECT_EQ(QDir(member.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), members);
        EXPECT_TRUE(QFile::exists(member.filePath("staged/report.docx")));
    }
    // In the log of the updater's own folder, which is no installation's.
    QFile refusals(user_data.filePath("velopack/velopack_Halvorune.log"));
    ASSERT_TRUE(refusals.open(QIODevice::ReadOnly));
    EXPECT_THAT(refusals.readAll().toStdString(), HasSubstr("holds no installation of Halvorune with x.exe"));
    for (const HANDLE handle : {not_a_process, event}) CloseHandle(handle);
    end(program);
}

// A swap that was cut off after its moves, or whose new programs a virus scanner held, left the root's
// programs and the entry of the release before, and what the replacements wrote: a start puts that right.
TEST_F(Swap, TheLauncherCompletesASwapThatWasCutOffAfterItsMoves) {
    write_release("current", "1.0.0");
    ASSERT_EQ(register_installation(root_path()), L"");
    // The release before's updater, and what replacements of both root programs left.
    ASSERT_TRUE(QFile::copy(HALVORUNE_REPORTER, root.filePath("halvorune-updater.exe")));
    for (const char* left : {"halvorune.exe.new", "halvorune-updater.exe.new"}) {
        QFile file(root.filePath(left));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cut off");
    }
    QDir(root.path()).rename("current", "retired");
    write_release("current", "2.0.0");
    EXPECT_EQ(exit_code_of(launch()), 0U) << log().toStdString();
    EXPECT_EQ(QFileInfo(root.filePath("halvorune-updater.exe")).size(), QFileInfo(HALVORUNE_UPDATER).size());
    EXPECT_THAT(QDir(root.path()).entryList({"*.exe*"}, QDir::Files),
                testing::ElementsAre("halvorune-updater.exe", "halvorune.exe"));
    EXPECT_THAT(folders(), testing::ElementsAre("current"));
    EXPECT_EQ(displayed_version(), L"2.0.0");
    unregister_installation(id);
}

// The uninstall's copy in the temporary folder: only the copy that the uninstall made takes the root's
// updater away, only once nothing installed it again, and the next start of a program of the installation
// removes the copies that stay, but for one that runs.
TEST_F(Swap, TheUninstallsCopyRemovesOnlyWhatStaysOfTheInstallation) {
    const QTemporaryDir temporary;
    SetEnvironmentVariableW(L"TMP", QDir::toNativeSeparators(temporary.path()).toStdWString().c_str());
    const auto copy = [&](const QString& name) {
        EXPECT_TRUE(QFile::copy(HALVORUNE_UPDATER, temporary.filePath(name)));
        return QDir::toNativeSeparators(temporary.filePath(name)).toStdWString();
    };
    const auto finish = [&](const std::wstring& copy) {
        const PROCESS_INFORMATION uninstaller = waiting_process();
        TerminateProcess(uninstaller.hProcess, 0);
        const DWORD code = exit_code_of(
            start(command_line({copy, L"--finish-uninstall", native(), handle_text(uninstaller.hProcess)}),
                  QDir::toNativeSeparators(temporary.path()).toStdWString()));
        end(uninstaller);
        return code;
    };
    // Named by processes that Windows never numbers so, odd ones. Installed again before the copy came to it.
    write_release("current", "1.0.0");
    ASSERT_TRUE(QFile::copy(HALVORUNE_UPDATER, root.filePath("halvorune-updater.exe")));
    EXPECT_EQ(finish(copy("halvorune-uninstall-1000001.exe")), 0U);
    EXPECT_TRUE(QFile::exists(root.filePath("halvorune-updater.exe")));
    // As the uninstall leaves it.
    QDir(root.filePath("current")).removeRecursively();
    EXPECT_EQ(finish(copy("halvorune-uninstall-1000003.exe")), 0U) << log().toStdString();
    EXPECT_FALSE(QDir(root.path()).exists());
    QDir().mkpath(root.path());
    // A member's folder, named as an uninstall names its root: what it holds is the member's.
    for (const QString name : {"halvorune-updater.exe", ".lock"}) {
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the member's") > 0);
    }
    EXPECT_EQ(finish(copy("halvorune-uninstall-1000011.exe")), 2U);
    EXPECT_THAT(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
                testing::UnorderedElementsAre("halvorune-updater.exe", ".lock"));
    for (const QString name : {"halvorune-updater.exe", ".lock"}) QFile::remove(root.filePath(name));

    copy("halvorune-uninstall-1000005.exe");
    copy("halvorune-uninstall-x.exe");
    copy("halvorune-uninstall-1000007.exe.txt");
    const std::wstring running = copy("halvorune-uninstall-1000009.exe");
    std::wstring command = L'"' + running + L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION suspended{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, false,
                               CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &startup, &suspended));
    write_release("current", "1.0.0");
    EXPECT_EQ(exit_code_of(launch()), 0U) << log().toStdString();
    EXPECT_THAT(
        QDir(temporary.path()).entryList(QDir::Files),
        testing::UnorderedElementsAre("halvorune-uninstall-x.exe", "halvorune-uninstall-1000007.exe.txt",
                                      "halvorune-uninstall-1000009.exe"));
    end(suspended);
    SetEnvironmentVariableW(L"TMP", nullptr);
}

TEST_F(Swap, BringsTheInstalledProgramsEntryUpToTheReleaseThatItSwapsIn) {
    write_release("current", "1.0.0");
    write_release("staged", "2.0.0");
    ASSERT_EQ(register_installation(QFileInfo(root.path()).filesystemFilePath().make_preferred()), L"");
    EXPECT_EQ(displayed_version(), L"1.0.0");
    EXPECT_EQ(update(), 0U) << log().toStdString();
    EXPECT_EQ(displayed_version(), L"2.0.0");
    unregister_installation(id);
}
#endif

}  // namespace
}  // namespace halvorune::platform::updater
