#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files.h"

namespace halvorune::platform {
namespace {

namespace fs = std::filesystem;

// What a virus scanner does to a file that was just written: it opens it for reading without sharing its
// deletion, and lets go a moment later.
class Scanner {
public:
    explicit Scanner(const fs::path& file)
        : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Scanner() { let_go(); }

    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    void let_go() {
        if (holds()) CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_;
};

struct MovePatiently : testing::Test {
    MovePatiently() {
        fs::create_directories(folder);
        std::ofstream(old) << "old";
        std::ofstream(fresh) << "fresh";
    }
    ~MovePatiently() override { fs::remove_all(folder); }

    const fs::path folder =
        fs::temp_directory_path() / ("move-patiently-" + std::to_string(GetCurrentProcessId()));
    const fs::path old = folder / "settings.ini";
    const fs::path fresh = folder / "settings.ini.new";
};

TEST_F(MovePatiently, WaitsForAFileHeldOpenAndGivesUpAfterItsPatience) {
    Scanner scanner(old);
    ASSERT_TRUE(scanner.holds());
    const DWORD refused = move_patiently(fresh, old, Replace::yes, std::chrono::milliseconds(0));
    EXPECT_TRUE(refused == ERROR_ACCESS_DENIED || refused == ERROR_SHARING_VIOLATION) << refused;

    const std::jthread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        scanner.let_go();
    });
    EXPECT_EQ(move_patiently(fresh, old, Replace::yes), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(fresh));
    std::string content;
    std::ifstream(old) >> content;
    EXPECT_EQ(content, "fresh");
}

}  // namespace
}  // namespace halvorune::platform
