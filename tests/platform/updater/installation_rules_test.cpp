// The rules that keep an installation whole, on both systems: what the install marker says and when a
// release is whole by it, a removal that never goes through a link, and a lock that nobody waits for for
// ever.
#include <gmock/gmock.h>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/updater/install_marker.h"
#include "tests/support/scratch_folder.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

void write(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

TEST(InstallMarker, IsReadAsJsonNotSearchedForItsFirstVersion) {
    struct Case {
        const char* marker;
        const char* version;  // nullptr: no marker
    };
    const Case cases[] = {
        {R"({"id": "a", "version": "1.2.3", "program": "p.exe"})", "1.2.3"},
        // A "version" that an earlier or nested object holds isn't the release's.
        {R"({"notes": {"version": "9.9.9"}, "version": "1.2.3", "program": "p.exe"})", "1.2.3"},
        {R"({"program": "p.exe", "about": "\"version\": \"9.9.9\"", "version": "1.2.3"})", "1.2.3"},
        // Escapes are undone.
        {R"({"version": "1.2.3-\u0061", "program": "p\\q.exe"})", "1.2.3-a"},
        // A number is no version, and the next text isn't one either.
        {R"({"version": 1, "program": "p.exe", "id": "9.9.9"})", nullptr},
        {R"({"version": "1.2.3", "program": "p.exe",})", nullptr},
        {R"({"version": "1.2.3", "program": "p.exe"} x)", nullptr},
        {R"(["version", "1.2.3"])", nullptr},
        {"\xEF\xBB\xBF{\"version\": \"1.2.3\", \"program\": \"p.exe\"}", "1.2.3"},
        // Sizes are whole numbers for paths inside the release.
        {R"({"version": "1.2.3", "program": "p.exe", "files": {"p.exe": 1.5}})", nullptr},
        {R"({"version": "1.2.3", "program": "p.exe", "files": {"../p.exe": 1}})", nullptr},
        {R"({"version": "1.2.3", "program": "p.exe", "files": {"C:/p.exe": 1}})", nullptr},
        {R"({"version": "1.2.3", "program": "p.exe", "files": {"a//p.exe": 1}})", nullptr},
        {R"({"version": "1.2.3", "program": "p.exe", "files": {"p.exe": -1}})", nullptr},
        // Where the system reads it, a path ends at a NUL.
        {R"({"version": "1.2.3", "program": "p.exe", "files": {"p.exe\u0000.txt": 1}})", nullptr},
        {R"({"version": "1.2.3", "program": "p.exe", "files": {"p?.exe": 1}})", nullptr},
        {R"({"version": "1.2.3", "program": "p.exe", "files": {"p\u0001.exe": 1}})", nullptr},
    };
    for (const Case& test : cases) {
        const std::optional<ReleaseMarker> marker = parse_install_marker(test.marker);
        ASSERT_EQ(marker.has_value(), test.version != nullptr) << test.marker;
        if (marker) {
            EXPECT_EQ(marker->version, test.version) << test.marker;
        }
    }
    EXPECT_EQ(parse_install_marker(R"({"version": "1", "program": "p\\q.exe"})")->program, "p\\q.exe");
}

// What a release's files are after an unpack that was cut off, or damaged on the disk since.
TEST(InstallMarker, AReleaseIsWholeOnlyWithEveryListedFileAtItsSize) {
    const test::ScratchFolder scratch;
    const fs::path release = scratch.path();
    const auto marker = [&](const std::string& files) {
        write(release / install_marker_file,
              R"({"id": "t", "version": "1.0.0", "program": "p.exe", "files": )" + files + "}");
    };
    EXPECT_EQ(missing_from_release(release), "no install marker");
    write(release / "p.exe", "12345");
    write(release / "platforms" / "q.dll", "123");
    marker(R"({"p.exe": 5, "platforms/q.dll": 3})");
    EXPECT_EQ(missing_from_release(release), "");

    marker(R"({"p.exe": 5, "platforms/q.dll": 3, "r.dll": 1})");
    EXPECT_EQ(missing_from_release(release), "r.dll is missing");
    marker(R"({"p.exe": 5, "platforms/q.dll": 4})");
    EXPECT_EQ(missing_from_release(release), "platforms/q.dll isn't whole");
    marker(R"({"platforms/q.dll": 3})");
    EXPECT_THAT(missing_from_release(release), HasSubstr("doesn't list its program"));
    write(release / install_marker_file, R"({"id": "t", "version": "1.0.0", "program": "p.exe"})");
    EXPECT_THAT(missing_from_release(release), HasSubstr("without the release's files"));
    marker(R"({"p.exe": 5, "platforms": 0})");
    EXPECT_EQ(missing_from_release(release), "platforms is missing");
}

// The launcher and the entry's icon run or show only a program of the release's own list.
TEST(InstallMarker, NamesAProgramOnlyInsideItsRelease) {
    const test::ScratchFolder scratch;
    const fs::path release = scratch.path();
    const auto program_in = [&](const std::string& program, const std::string& files) {
        write(release / install_marker_file,
              R"({"version": "1.0.0", "program": ")" + program + R"(", "files": )" + files + "}");
        return program_of(release);
    };
    EXPECT_EQ(program_in("p.exe", R"({"p.exe": 5})"), release / "p.exe");
    EXPECT_EQ(program_in("bin/p.exe", R"({"bin/p.exe": 5, "p.exe": 5})"), release / "bin" / "p.exe");
    for (const std::string outside :
         {"../probe.exe", "C:/probe.exe", "/probe.exe", R"(\\\\server\\p.exe)", "./p.exe", "q.exe"}) {
        EXPECT_EQ(program_in(outside, R"({"p.exe": 5})"), std::nullopt) << outside;
    }
    write(release / install_marker_file, R"({"version": "1.0.0", "program": "p.exe"})");
    EXPECT_EQ(program_of(release), std::nullopt);
}

#ifdef _WIN32
// What `mklink /J` makes: a junction, which every member may make, without the right to make symbolic links.
bool make_junction(const fs::path& link, const fs::path& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).make_preferred().wstring();
    const auto name_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    // The mount point's reparse data: the substitute name and an empty print name, each ending in a NUL.
    std::vector<BYTE> data(8 + 8 + name_bytes + 2 * sizeof(wchar_t));
    const auto put = [&](std::size_t at, auto value) { std::memcpy(data.data() + at, &value, sizeof value); };
    put(0, DWORD{IO_REPARSE_TAG_MOUNT_POINT});
    put(4, static_cast<WORD>(data.size() - 8));
    put(8, WORD{0});
    put(10, name_bytes);
    put(12, static_cast<WORD>(name_bytes + sizeof(wchar_t)));
    put(14, WORD{0});
    std::memcpy(data.data() + 16, substitute.data(), name_bytes);
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                                      static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    return made;
}
#endif

// A member moves a big folder to another drive and leaves a link in its place.
TEST(RemoveTree, RemovesALinkItselfAndNothingThatItPointsAt) {
    const test::ScratchFolder outside, scratch;
    const fs::path photos = fs::path(outside.path()) / "photos", tree = fs::path(scratch.path()) / "root";
    write(photos / "holiday.jpg", "jpeg");
    write(photos / "album" / "beach.jpg", "jpeg");
    write(tree / "current" / "p.exe", "program");
    std::vector<fs::path> links;
#ifdef _WIN32
    // Wine 8 makes neither junctions nor symbolic links, though it reports a link that Linux made as a
    // reparse point: scripts/windows-interruptions puts one in an installation's root.
    if (!make_junction(tree / "packages", photos) && GetLastError() == ERROR_NOT_SUPPORTED)
        GTEST_SKIP() << "this system makes no junctions";
    links.push_back(tree / "packages");
#else
    fs::create_directory_symlink(photos, tree / "packages");
    fs::create_symlink(photos / "holiday.jpg", tree / "current" / "linked.jpg");
    links = {tree / "packages", tree / "current" / "linked.jpg"};
#endif
    ASSERT_TRUE(fs::exists(links.front() / "album" / "beach.jpg"));

    EXPECT_EQ(remove_tree(tree / "packages" / "missing"), ERROR_SUCCESS);
    EXPECT_EQ(remove_tree(tree), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(photos / "holiday.jpg"));
    EXPECT_TRUE(fs::exists(photos / "album" / "beach.jpg"));

    // A link given itself goes, and what it points at stays.
    write(tree / "x", "");
    fs::remove(tree / "x");
#ifdef _WIN32
    ASSERT_TRUE(make_junction(tree / "link", photos));
#else
    fs::create_directory_symlink(photos, tree / "link");
#endif
    EXPECT_EQ(remove_tree(tree / "link"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(photos / "album" / "beach.jpg"));
}

#ifdef _WIN32
// A virus scanner, or an editor, that holds a file open without sharing its deletion.
TEST(RemoveTree, NamesWhatStaysAndRemovesTheRest) {
    const test::ScratchFolder scratch;
    const fs::path tree = fs::path(scratch.path()) / "root";
    write(tree / "a" / "held.dll", "x");
    write(tree / "b" / "free.dll", "x");
    const HANDLE held = CreateFileW((tree / "a" / "held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    fs::path stays;
    EXPECT_EQ(remove_tree(tree, &stays), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(stays, tree / "a" / "held.dll");
    EXPECT_FALSE(fs::exists(tree / "b"));
    CloseHandle(held);
    EXPECT_EQ(remove_tree(tree), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(tree));
}
#endif

// A setup that is stuck, or a debugger that holds one, must not hang every start without a word.
TEST(FileLock, WaitsNoLongerThanItsPatienceAndSaysThatItWaits) {
    const test::ScratchFolder scratch;
    const fs::path file = fs::path(scratch.path()) / ".lock";
    auto holder = std::make_unique<FileLock>(file, std::chrono::milliseconds(0));
    ASSERT_TRUE(holder->held());

    int waits = 0;
    const auto started = std::chrono::steady_clock::now();
    const FileLock refused(file, std::chrono::milliseconds(300), [&] { ++waits; });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(refused.held());
    EXPECT_EQ(refused.error(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(waits, 1);
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(30));

    // Let go while another waits: that one has it at once.
    std::thread let_go([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.reset();
    });
    const FileLock next(file, std::chrono::seconds(60), [&] { ++waits; });
    let_go.join();
    EXPECT_TRUE(next.held());
    EXPECT_EQ(waits, 2);
    // Free: held at once, without a word.
    const FileLock unwaited(fs::path(scratch.path()) / ".other", std::chrono::milliseconds(0),
                            [&] { ++waits; });
    EXPECT_TRUE(unwaited.held());
    EXPECT_EQ(waits, 2);
}

}  // namespace
}  // namespace halvorune::platform::updater
