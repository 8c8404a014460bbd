// What Windows knows of an installation, besides its files: the programs in its root, its entry among the
// installed programs, and the saved sign-ins that an uninstall forgets.
#include <gmock/gmock.h>

#include <QTemporaryDir>

#ifdef _WIN32
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <wincred.h>
// clang-format on

#include <chrono>
#include <fstream>
#include <span>

#include "platform/windows/updater/finish.h"
#include "platform/windows/updater/registration.h"
#include "platform/windows/updater/swap.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

std::string content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Installation : testing::Test {
    Installation() { write_release("1.0.0"); }

    void write_release(const std::string& version, const std::string& program = "program.exe") const {
        fs::create_directories(root / L"current");
        std::ofstream(root / L"current" / L"halvorune-install.json")
            << R"({"id": ")" << id_text << R"(", "version": ")" << version << R"(", "program": ")" << program
            << R"(", "files": {"program.exe": 10000}})";
    }

    // Of the installation's entry; nothing when it has none.
    std::optional<std::wstring> text(const wchar_t* name) const {
        wchar_t value[1024];
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }
    std::optional<DWORD> number(const wchar_t* name) const {
        DWORD value = 0, size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

    const QTemporaryDir folder;
    const fs::path root = QFileInfo(folder.path()).filesystemFilePath().make_preferred();
    const std::string id_text = "registration-test-" + std::to_string(GetCurrentProcessId());
    const std::wstring id = fs::path(id_text).wstring();
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id;
};

TEST_F(Installation, TheRootsProgramsReplaceTheCopiesOfTheReleaseBefore) {
    // MinGW's std::filesystem::copy_file takes any two files on one drive for the same file, and refused
    // here as the setup ran a second time.
    std::ofstream(root / L"current" / L"halvorune-updater.exe") << "updater 1.0.0";
    std::ofstream(root / L"current" / L"halvorune-launcher.exe") << "launcher 1.0.0";
    std::ofstream(root / L"halvorune-updater.exe") << "updater 0.9";
    std::ofstream(root / L"halvorune.exe") << "launcher 0.9";
    EXPECT_EQ(place_root_programs(root), L"");
    EXPECT_EQ(content(root / L"halvorune-updater.exe"), "updater 1.0.0");
    EXPECT_EQ(content(root / L"halvorune.exe"), "launcher 1.0.0");

    // One that can't be placed leaves the other to be.
    fs::remove(root / L"current" / L"halvorune-updater.exe");
    std::ofstream(root / L"current" / L"halvorune-launcher.exe") << "launcher 1.0.1";
    EXPECT_THAT(place_root_programs(root), HasSubstr(L"can't copy"));
    EXPECT_EQ(content(root / L"halvorune-updater.exe"), "updater 1.0.0");
    EXPECT_EQ(content(root / L"halvorune.exe"), "launcher 1.0.1");
}

// A virus scanner reads a new program as soon as it is written, and holds it without sharing its deletion:
// the program there stays, also where it runs and had to be moved aside, and the failure says so. The scanner
// holds the new file from before it is written here, so that no move comes first; it shares the writing.
TEST_F(Installation, AProgramThatCantBeReplacedStaysInPlace) {
    const fs::path source = root / L"current" / L"halvorune-launcher.exe", target = root / L"halvorune.exe",
                   fresh = root / L"halvorune.exe.new";
    std::ofstream(source) << "launcher 1.0.0";
    std::ofstream(target) << "launcher 0.9";
    std::ofstream(fresh) << "cut off";
    const HANDLE scanner = CreateFileW(fresh.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    const std::wstring failure = replace_program(source, target, std::chrono::milliseconds(300));
    CloseHandle(scanner);
    EXPECT_THAT(failure, HasSubstr(L"can't replace " + target.wstring()));
    EXPECT_THAT(failure, HasSubstr(L"the one there stays"));
    EXPECT_EQ(content(target), "launcher 0.9");
    // What the scanner held goes at the next change, and nothing was left aside.
    remove_set_aside(root);
    EXPECT_FALSE(fs::exists(fresh));
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_EQ(entry.path().filename().wstring().find(L".old-"), std::wstring::npos) << entry.path();
}

TEST_F(Installation, ItsEntryNamesTheReleaseAndHowToUninstallItAndFollowsItsUpdates) {
    std::ofstream(root / L"current" / L"program.exe") << std::string(10'000, 'x');
    ASSERT_EQ(register_installation(root), L"");
    const std::wstring updater = L'"' + (root / L"halvorune-updater.exe").wstring() + L'"';
    EXPECT_EQ(text(L"DisplayName"), L"Halvorune");
    EXPECT_EQ(text(L"DisplayVersion"), L"1.0.0");
    EXPECT_EQ(text(L"Publisher"), L"Halvorune");
    EXPECT_EQ(text(L"DisplayIcon"), L'"' + (root / L"current" / L"program.exe").wstring() + L"\",0");
    EXPECT_EQ(text(L"InstallLocation"), root.wstring());
    EXPECT_EQ(text(L"UninstallString"), updater + L" --uninstall");
    EXPECT_EQ(text(L"QuietUninstallString"), updater + L" --uninstall --quiet");
    EXPECT_EQ(number(L"NoModify"), 1u);
    EXPECT_EQ(number(L"NoRepair"), 1u);
    // In KiB, rounded up: the program and the marker.
    EXPECT_EQ(number(L"EstimatedSize"), 10u);

    write_release("1.1.0");
    refresh_registration(root);
    EXPECT_EQ(text(L"DisplayVersion"), L"1.1.0");

    // A release whose marker can't be read, as in the middle of a swap, names no version: the entry stays.
    fs::remove(root / L"current" / L"halvorune-install.json");
    refresh_registration(root);
    EXPECT_THAT(register_installation(root), HasSubstr(L"no install marker"));
    EXPECT_EQ(text(L"DisplayVersion"), L"1.1.0");

    EXPECT_EQ(unregister_installation(id), L"");
    EXPECT_EQ(text(L"DisplayName"), std::nullopt);
    EXPECT_EQ(unregister_installation(id), L"");
    // An installation that nobody registered, as a copied folder, gets no entry from an update.
    refresh_registration(root);
    EXPECT_EQ(text(L"DisplayVersion"), std::nullopt);
}

// A marker may name any path as its program; the entry shows the icon of none that the release doesn't hold.
TEST_F(Installation, ItsIconIsNoProgramOutsideTheRelease) {
    for (const std::string program : {"../probe.exe", "C:/probe.exe", "probe.exe"}) {
        write_release("1.0.0", program);
        ASSERT_EQ(register_installation(root), L"");
        EXPECT_EQ(text(L"DisplayIcon"), L'"' + (root / L"halvorune.exe").wstring() + L"\",0") << program;
    }
    EXPECT_EQ(unregister_installation(id), L"");
}

// What another installer, or an older release of this one, left in an entry of the same id: hidden from
// Settings by SystemComponent, and a Modify button that starts what is gone.
TEST_F(Installation, AnEntryThatIsThereAlreadyIsReplacedWhole) {
    HKEY stale = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key + L"\\stale").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &stale, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(stale);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stale,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD hidden = 1;
    RegSetValueExW(stale, L"SystemComponent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hidden),
                   sizeof hidden);
    const std::wstring modify = L"C:\\gone\\modify.exe";
    RegSetValueExW(stale, L"ModifyPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(modify.c_str()),
                   static_cast<DWORD>((modify.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(stale);

    ASSERT_EQ(register_installation(root), L"");
    EXPECT_EQ(text(L"DisplayName"), L"Halvorune");
    EXPECT_EQ(number(L"SystemComponent"), std::nullopt);
    EXPECT_EQ(text(L"ModifyPath"), std::nullopt);
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (key + L"\\stale").c_str(), 0, KEY_READ, &stale),
              ERROR_SUCCESS);
    EXPECT_TRUE(same_folder(registered_location(id), root / L"current" / L".."));
    EXPECT_EQ(unregister_installation(id), L"");
    EXPECT_EQ(registered_location(id), L"");
}

TEST_F(Installation, ItsCrashReportingModulesComeOffTheSystemsList) {
    constexpr wchar_t modules[] =
        L"Software\\Microsoft\\Windows\\Windows Error Reporting\\RuntimeExceptionHelperModules";
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, modules, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const auto listed = [key](const std::wstring& name) {
        return RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    };
    std::wstring upper = root.wstring();
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    const std::wstring ours[] = {(root / L"current" / L"halvorune-crash-reporting.dll").wstring(),
                                 upper + L"\\retired\\halvorune-crash-reporting.dll"};
    const std::wstring others[] = {root.wstring() + L"-other\\halvorune-crash-reporting.dll",
                                   L"C:\\elsewhere\\module.dll"};
    const DWORD unused = 0;
    for (const auto& names : {std::span(ours), std::span(others)}) {
        for (const std::wstring& name : names)
            RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&unused),
                           sizeof unused);
    }

    EXPECT_EQ(forget_crash_reporting(root), L"");
    for (const std::wstring& name : ours) EXPECT_FALSE(listed(name));
    for (const std::wstring& name : others) EXPECT_TRUE(listed(name));
    for (const std::wstring& name : others) RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

TEST(SavedSignIns, AreForgottenByTheirNamesBeginning) {
    const std::wstring prefix = L"registration-test-" + std::to_wstring(GetCurrentProcessId()) + L"/";
    const auto write = [](const std::wstring& name) {
        std::string secret = "token";
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = const_cast<wchar_t*>(name.c_str());
        credential.UserName = const_cast<wchar_t*>(L"halvorune");
        credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
        credential.CredentialBlob = reinterpret_cast<BYTE*>(secret.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
    };
    const auto saved = [](const std::wstring& name) {
        PCREDENTIALW credential = nullptr;
        if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return false;
        CredFree(credential);
        return true;
    };
    const std::wstring other = prefix.substr(0, prefix.size() - 1) + L"-other";
    for (const std::wstring& name : {prefix + L"refresh_token", prefix + L"second", other}) write(name);

    EXPECT_EQ(forget_saved_sign_ins(prefix), L"");
    EXPECT_FALSE(saved(prefix + L"refresh_token"));
    EXPECT_FALSE(saved(prefix + L"second"));
    EXPECT_TRUE(saved(other));
    EXPECT_EQ(forget_saved_sign_ins(prefix), L"");  // None left is no failure.
    CredDeleteW(other.c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace
}  // namespace halvorune::platform::updater
#endif
