#include "platform/windows/updater/registration.h"

// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <objbase.h>
#include <propkey.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wincred.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/process.h"
#include "platform/windows/crashes/protocol.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/swap.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t program_name[] = L"Halvorune";
constexpr wchar_t publisher[] = L"Halvorune";
constexpr wchar_t uninstall_keys[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string marker_field(const fs::path& root, std::string ReleaseMarker::*field) {
    const std::optional<ReleaseMarker> marker = read_install_marker(root / current_folder);
    return marker ? *marker.*field : std::string();
}

// Whose icon the entry and the shortcut show: the release's program when its list holds it, else the
// launcher, which carries the same icon.
fs::path program_file(const fs::path& root) {
    return program_of(root / current_folder).value_or(root / launcher_file);
}

// What the installation takes on the disk, in KiB, as the entry gives it: not what a link in it points at.
DWORD size_in_kib(const fs::path& root) {
    std::uintmax_t bytes = 0;
    for (const auto& [file, size] : files_below(root)) bytes += size;
    return static_cast<DWORD>(std::min<std::uintmax_t>((bytes + 1023) / 1024, MAXDWORD));
}

class Key {
public:
    Key(const std::wstring& id, bool create) {
        const std::wstring path = uninstall_keys + id;
        // What RegDeleteTreeW needs of the key, for a subkey that an earlier entry left.
        constexpr REGSAM replacing = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE;
        opened_ = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, replacing, nullptr,
                                           &key_, nullptr)
                         : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, &key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (opened_ == ERROR_SUCCESS) RegCloseKey(key_);
    }

    LSTATUS opened() const { return opened_; }
    LSTATUS set(const wchar_t* name, const std::wstring& text) {
        return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    LSTATUS set(const wchar_t* name, DWORD number) {
        return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                              sizeof number);
    }
    // Takes away every value but those named, and every subkey.
    LSTATUS keep_only(std::span<const wchar_t* const> kept) {
        std::vector<std::wstring> values, subkeys;
        // The longest name that a value may have, and its end; a key's name is shorter.
        std::vector<wchar_t> name(16'384);
        for (DWORD index = 0;; ++index) {
            DWORD size = static_cast<DWORD>(name.size());
            const LSTATUS read =
                RegEnumValueW(key_, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
            if (read == ERROR_NO_MORE_ITEMS) break;
            if (read != ERROR_SUCCESS) return read;
            const std::wstring value(name.data(), size);
            if (std::ranges::none_of(kept,
                                     [&](const wchar_t* one) { return _wcsicmp(one, value.c_str()) == 0; }))
                values.push_back(value);
        }
        for (DWORD index = 0;; ++index) {
            DWORD size = static_cast<DWORD>(name.size());
            const LSTATUS read =
                RegEnumKeyExW(key_, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
            if (read == ERROR_NO_MORE_ITEMS) break;
            if (read != ERROR_SUCCESS) return read;
            subkeys.emplace_back(name.data(), size);
        }
        // Named first, and taken away after: an index shifts with every value that goes.
        for (const std::wstring& value : values) {
            if (const LSTATUS removed = RegDeleteValueW(key_, value.c_str());
                removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
                return removed;
        }
        for (const std::wstring& subkey : subkeys) {
            if (const LSTATUS removed = RegDeleteTreeW(key_, subkey.c_str());
                removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
                return removed;
        }
        return ERROR_SUCCESS;
    }

private:
    HKEY key_ = nullptr;
    LSTATUS opened_;
};

std::wstring quoted(const fs::path& path) {
    return L'"' + path.wstring() + L'"';
}

// The program's taskbar button, which is the pinned shortcut's too only when both name it.
HRESULT give_program_id(IShellLinkW& link) {
    ComPtr<IPropertyStore> properties;
    HRESULT result = link.QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(properties.put()));
    PROPVARIANT id{};
    id.vt = VT_LPWSTR;
    // The store keeps a copy.
    id.pwszVal = const_cast<wchar_t*>(wide(app_user_model_id));
    if (SUCCEEDED(result)) result = properties->SetValue(PKEY_AppUserModel_ID, id);
    if (SUCCEEDED(result)) result = properties->Commit();
    return result;
}

// A COM failure's text.
std::wstring failed(const wchar_t* what, HRESULT result) {
    return std::wstring(what) + L": " + system_message(static_cast<unsigned long>(result));
}

}  // namespace

std::wstring installation_id(const fs::path& root) {
    const std::string id = marker_field(root, &ReleaseMarker::id);
    return id.empty() ? program_name : widen(id);
}

std::wstring registered_location(const std::wstring& id) {
    std::vector<wchar_t> location(MAX_PATH + 1);
    for (;;) {
        DWORD size = static_cast<DWORD>(location.size() * sizeof(wchar_t));
        const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, (uninstall_keys + id).c_str(),
                                          L"InstallLocation", RRF_RT_REG_SZ, nullptr, location.data(), &size);
        if (read == ERROR_MORE_DATA) {
            location.resize(size / sizeof(wchar_t) + 1);
            continue;
        }
        return read == ERROR_SUCCESS ? std::wstring(location.data()) : std::wstring();
    }
}

bool same_folder(const fs::path& a, const fs::path& b) {
    const std::wstring left = (a.lexically_normal().make_preferred() / L"").wstring(),
                       right = (b.lexically_normal().make_preferred() / L"").wstring();
    // As Windows compares names: without regard to letter case.
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), true) == CSTR_EQUAL;
}

std::wstring uninstall_command(const fs::path& root, bool quiet) {
    return quoted(root / updater_file) + L" --uninstall" + (quiet ? L" --quiet" : L"");
}

std::wstring register_installation(const fs::path& root) {
    // An entry without its version would stand for no release: the one before stays.
    const std::wstring version = widen(marker_field(root, &ReleaseMarker::version));
    if (version.empty()) return L"can't register the installation: its release has no install marker to read";
    Key key(installation_id(root), /*create=*/true);
    if (key.opened() != ERROR_SUCCESS)
        return L"can't register the installation: " + system_message(key.opened());
    // Written over the entry that is there, and its name last: at every moment the entry is the one before,
    // or this one, or one that Settings doesn't list yet, with every value that it needs, and never empty.
    const std::wstring icon = quoted(program_file(root)) + L",0";
    const std::pair<const wchar_t*, std::variant<std::wstring, DWORD>> values[] = {
        {L"UninstallString", uninstall_command(root, false)},
        {L"QuietUninstallString", uninstall_command(root, true)},
        {L"InstallLocation", root.wstring()},
        {L"Publisher", publisher},
        {L"DisplayIcon", icon},
        {L"DisplayVersion", version},
        {L"EstimatedSize", size_in_kib(root)},
        {L"NoModify", DWORD{1}},
        {L"NoRepair", DWORD{1}},
        {L"DisplayName", program_name},
    };
    std::vector<const wchar_t*> names;
    for (const auto& [name, value] : values) {
        const LSTATUS written = std::visit([&](const auto& data) { return key.set(name, data); }, value);
        if (written != ERROR_SUCCESS) return L"can't register the installation: " + system_message(written);
        names.push_back(name);
    }
    // What an earlier entry of this id holds that this one doesn't write, such as a SystemComponent that
    // hides it from the list or a ModifyPath, goes once the rest is there.
    if (const LSTATUS cleared = key.keep_only(names); cleared != ERROR_SUCCESS)
        return L"can't replace the installation's entry: " + system_message(cleared);
    return {};
}

bool is_registered_here(const fs::path& root) {
    const std::wstring location = registered_location(installation_id(root));
    return !location.empty() && same_folder(location, root);
}

void refresh_registration(const fs::path& root) {
    // The entry of another folder with this id, such as the installed copy's beside a copied one, stays.
    if (!is_registered_here(root)) return;
    Key key(installation_id(root), /*create=*/false);
    if (key.opened() != ERROR_SUCCESS) return;
    const std::wstring version = widen(marker_field(root, &ReleaseMarker::version));
    if (version.empty()) return;
    wchar_t there[256] = {};
    DWORD size = sizeof there;
    if (RegGetValueW(HKEY_CURRENT_USER, (uninstall_keys + installation_id(root)).c_str(), L"DisplayVersion",
                     RRF_RT_REG_SZ, nullptr, there, &size) == ERROR_SUCCESS &&
        version == there)
        return;
    key.set(L"EstimatedSize", size_in_kib(root));
    key.set(L"DisplayVersion", version);
}

std::wstring unregister_installation(const std::wstring& id) {
    const LSTATUS removed = RegDeleteTreeW(HKEY_CURRENT_USER, (uninstall_keys + id).c_str());
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND
               ? std::wstring()
               : L"can't remove the installation's entry: " + system_message(removed);
}

std::wstring forget_crash_reporting(const fs::path& root) {
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, crashes::reporting_modules_key, 0,
                                         KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return {};
    if (opened != ERROR_SUCCESS)
        return L"can't read the crash reporting's registration: " + system_message(opened);
    // Each value's name is a module's path, written as the client found it: compared as Windows compares
    // paths, without regard to letter case.
    const std::wstring inside = (root.lexically_normal().make_preferred() / L"").wstring();
    std::vector<std::wstring> ours;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16'384];  // The longest name that a value may have, and its end.
        DWORD size = std::size(name);
        if (RegEnumValueW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring module = fs::path(name, name + size).lexically_normal().make_preferred().wstring();
        if (module.size() > inside.size() &&
            CompareStringOrdinal(module.c_str(), static_cast<int>(inside.size()), inside.c_str(),
                                 static_cast<int>(inside.size()), true) == CSTR_EQUAL)
            ours.emplace_back(name, size);
    }
    std::wstring failure;
    for (const std::wstring& name : ours) {
        const LSTATUS removed = RegDeleteValueW(key, name.c_str());
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
            failure = L"can't take " + name + L" off the crash reporting's list: " + system_message(removed);
    }
    RegCloseKey(key);
    return failure;
}

std::wstring forget_saved_sign_ins(const std::wstring& prefix) {
    DWORD count = 0;
    PCREDENTIALW* found = nullptr;
    if (!CredEnumerateW((prefix + L'*').c_str(), 0, &count, &found)) {
        const DWORD error = GetLastError();
        return error == ERROR_NOT_FOUND ? std::wstring()
                                        : L"can't list the saved sign-ins: " + system_message(error);
    }
    std::wstring failure;
    for (DWORD i = 0; i < count; ++i) {
        const CREDENTIALW& credential = *found[i];
        if (credential.Type != CRED_TYPE_GENERIC ||
            !std::wstring_view(credential.TargetName).starts_with(prefix))
            continue;
        if (!CredDeleteW(credential.TargetName, credential.Type, 0) && GetLastError() != ERROR_NOT_FOUND)
            failure = L"can't forget the saved sign-in " + std::wstring(credential.TargetName) + L": " +
                      system_message(GetLastError());
    }
    CredFree(found);
    return failure;
}

fs::path shortcut_path() {
    wchar_t* programs = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_DEFAULT, nullptr, &programs))) {
        CoTaskMemFree(programs);
        return {};
    }
    fs::path path = fs::path(programs) / (std::wstring(program_name) + L".lnk");
    CoTaskMemFree(programs);
    return path;
}

std::wstring make_shortcut(const fs::path& root) {
    const fs::path path = shortcut_path();
    if (path.empty()) return L"can't find the Start menu's Programs folder";
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(started)) return failed(L"can't start COM", started);
    std::wstring failure;
    {
        ComPtr<IShellLinkW> link;
        ComPtr<IPersistFile> file;
        HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                          reinterpret_cast<void**>(link.put()));
        if (SUCCEEDED(result)) result = link->SetPath((root / launcher_file).c_str());
        if (SUCCEEDED(result)) result = link->SetWorkingDirectory(root.c_str());
        if (SUCCEEDED(result)) result = link->SetIconLocation(program_file(root).c_str(), 0);
        if (SUCCEEDED(result)) result = link->SetDescription(program_name);
        if (SUCCEEDED(result)) result = give_program_id(*link);
        if (SUCCEEDED(result))
            result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
        if (SUCCEEDED(result)) result = file->Save(path.c_str(), true);
        if (FAILED(result)) failure = failed((L"can't make the shortcut " + path.wstring()).c_str(), result);
    }
    CoUninitialize();
    return failure;
}

}  // namespace halvorune::platform::updater
