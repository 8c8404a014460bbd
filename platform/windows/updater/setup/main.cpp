// halvorune-setup [--quiet]: installs the release that it carries into the member's local application data,
// where the updater and the program's log scan look for it, registers it among the member's installed
// programs with a Start menu shortcut, and starts the program through the root's launcher. Over an installed
// copy of the same release (a repair) or an older one it swaps its release in as an update does, so that the
// copy there stays whole when that fails; it leaves a newer release alone, and a running copy must be closed
// first. It installs for the account that runs it, so started as administrator it asks whether that account
// is meant, and never starts the program with an administrator's rights. It says what went wrong in a message
// box, and with --quiet only in the log and its exit code: 1 it failed, 2 a wrong command line, 3 Halvorune
// is running, 4 a newer release is installed, 5 it was started as administrator.
//
// The release is the package's archive, after the setup's own program in its file, where the Authenticode
// signature that follows covers it too: a line of 128 bytes, "halvorune-release SIZE SHA-256" padded with
// blanks, then the SIZE bytes of the archive. Nothing is written before all of them have matched the SHA-256.
//
// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <bcrypt.h>
#include <lmcons.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/version_order.h"
#include "platform/files.h"
#include "platform/updater/install_marker.h"
#include "platform/updater/tar.h"
#include "platform/windows/child_process.h"
#include "platform/windows/system_library.h"
#include "platform/windows/updater/finish.h"
#include "platform/windows/updater/layout.h"
#include "platform/windows/updater/registration.h"
#include "platform/windows/updater/running_copies.h"
#include "platform/windows/updater/swap.h"
#include "platform/windows/updater/waiting_note.h"

namespace halvorune::platform::updater {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t root_folder[] = L"Halvorune";
constexpr wchar_t title[] = L"Halvorune setup";
constexpr char release_tag[] = "halvorune-release ";
constexpr DWORD release_line_bytes = 128;
constexpr std::size_t chunk_bytes = 1 << 20;

enum Outcome : int {
    done = 0,
    failed = 1,
    wrong_command_line = 2,
    running = 3,
    newer_installed = 4,
    administrator = 5
};

fs::path user_data() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", path.data(), static_cast<DWORD>(path.size()));
    return size == 0 || size >= path.size() ? fs::path() : fs::path(path.substr(0, size));
}

// Where the sections of the setup's own program end in its file, as the headers that the loader mapped say.
std::uint64_t end_of_program() {
    const auto* image = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    std::uint64_t end = headers->OptionalHeader.SizeOfHeaders;
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(headers);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i)
        end = std::max<std::uint64_t>(
            end, std::uint64_t{sections[i].PointerToRawData} + sections[i].SizeOfRawData);
    return end;
}

// The release inside the setup's file, read through one handle that shares no writing: what was checked is
// what gets unpacked.
class Release {
public:
    Release() = default;
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;
    ~Release() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

    // Gives why it can't be read, or nothing.
    std::wstring open(const fs::path& setup) {
        file_ = CreateFileW(setup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file_ == INVALID_HANDLE_VALUE)
            return L"can't read " + setup.wstring() + L": " + system_message(GetLastError());
        start_ = end_of_program() + release_line_bytes;
        char line[release_line_bytes + 1] = {};
        DWORD got = 0;
        unsigned long long size = 0;
        char hex[65] = {};
        if (!seek(start_ - release_line_bytes) || !ReadFile(file_, line, release_line_bytes, &got, nullptr) ||
            got != release_line_bytes || std::strncmp(line, release_tag, std::strlen(release_tag)) != 0 ||
            std::sscanf(line + std::strlen(release_tag), "%llu %64[0-9a-f]", &size, hex) != 2 ||
            std::strlen(hex) != 2 * sha256_.size()) {
            return setup.wstring() + L" carries no release of Halvorune";
        }
        size_ = size;
        for (std::size_t i = 0; i < sha256_.size(); ++i)
            sha256_[i] = static_cast<unsigned char>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
        return {};
    }

    // Whether the archive has its size and SHA-256.
    bool is_intact() {
        const SystemLibrary bcrypt(L"bcrypt.dll");
        const auto open =
            bcrypt.function<decltype(BCryptOpenAlgorithmProvider)>("BCryptOpenAlgorithmProvider");
        const auto create = bcrypt.function<decltype(BCryptCreateHash)>("BCryptCreateHash");
        const auto hash_data = bcrypt.function<decltype(BCryptHashData)>("BCryptHashData");
        const auto finish = bcrypt.function<decltype(BCryptFinishHash)>("BCryptFinishHash");
        const auto destroy = bcrypt.function<decltype(BCryptDestroyHash)>("BCryptDestroyHash");
        const auto close =
            bcrypt.function<decltype(BCryptCloseAlgorithmProvider)>("BCryptCloseAlgorithmProvider");
        if (!open || !create || !hash_data || !finish || !destroy || !close) return false;

        BCRYPT_ALG_HANDLE algorithm = nullptr;
        BCRYPT_HASH_HANDLE hash = nullptr;
        std::array<unsigned char, 32> digest{};
        bool intact = BCRYPT_SUCCESS(open(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
                      BCRYPT_SUCCESS(create(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) && rewind();
        std::vector<char> chunk(chunk_bytes);
        std::uint64_t total = 0;
        while (intact) {
            const std::size_t got = read(chunk.data(), chunk.size());
            if (got == 0) break;
            total += got;
            intact = BCRYPT_SUCCESS(
                hash_data(hash, reinterpret_cast<PUCHAR>(chunk.data()), static_cast<ULONG>(got), 0));
        }
        intact = intact && total == size_ &&
                 BCRYPT_SUCCESS(finish(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
        if (hash) destroy(hash);
        if (algorithm) close(algorithm, 0);
        return intact && digest == sha256_;
    }

    // The archive from its start.
    TarReader archive() {
        if (!rewind()) throw std::runtime_error("can't read the setup's release");
        return TarReader([this](char* data, std::size_t size) { return read(data, size); });
    }

private:
    bool seek(std::uint64_t offset) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN);
    }
    bool rewind() {
        left_ = size_;
        return seek(start_);
    }
    std::size_t read(char* data, std::size_t size) {
        const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(std::min(size, chunk_bytes), left_));
        DWORD got = 0;
        if (wanted == 0 || !ReadFile(file_, data, wanted, &got, nullptr)) return 0;
        left_ -= got;
        return got;
    }

    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::uint64_t start_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t left_ = 0;
    std::array<unsigned char, 32> sha256_{};
};

// Where an entry of the archive goes in `folder`, joined one name at a time. The reader refuses every name
// that could lead elsewhere; this takes none either, whatever it is given, and gives nothing for such a name.
std::optional<fs::path> inside(const fs::path& folder, std::string_view entry) {
    fs::path path = folder;
    for (std::size_t start = 0; start <= entry.size();) {
        const std::size_t end = std::min(entry.find('/', start), entry.size());
        const std::string_view name = entry.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        const fs::path part = widen(name);
        if (name == ".." || name.find_first_of("\\:") != name.npos || part.has_root_path() ||
            part != part.filename())
            return std::nullopt;
        path /= part;
    }
    return path;
}

bool is_marker(std::string_view entry) {
    return inside({}, entry) == fs::path(install_marker_file);
}

// Read to the archive's end, where the reader refuses a second marker: the one that is checked here is the
// one that the unpack writes.
std::string release_marker(Release& release) {
    TarReader archive = release.archive();
    std::string text;
    while (const std::optional<TarReader::Entry> entry = archive.next()) {
        if (entry->folder || !is_marker(entry->path)) continue;
        archive.read_content([&](const char* data, std::size_t size) { text.append(data, size); });
    }
    return text;
}

// Makes the folder and those above it. Gives ERROR_SUCCESS or the system's error.
DWORD make_folders(const fs::path& folder) {
    const auto make = [&] {
        if (CreateDirectoryW(folder.c_str(), nullptr)) return DWORD{ERROR_SUCCESS};
        const DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS ? DWORD{ERROR_SUCCESS} : error;
    };
    const DWORD error = make();
    if (error != ERROR_PATH_NOT_FOUND || folder.parent_path() == folder) return error;
    if (const DWORD above = make_folders(folder.parent_path())) return above;
    return make();
}

bool is_disk_full(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// Gives why it failed, or nothing. Each error is read as it happens: a later call sets its own. A full disk
// may also show as a write of fewer bytes than were given, without an error.
std::wstring write_file(const std::function<void(const TarReader::Content&)>& content, const fs::path& path) {
    const auto failure = [&](DWORD error) {
        return L"can't write " + path.wstring() + L": " +
               (is_disk_full(error) ? std::wstring(L"the disk is full") : system_message(error));
    };
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure(GetLastError());
    // Closed also when the archive turns out to be cut short, so that the folder of the unpack can go.
    const std::unique_ptr<void, decltype(&CloseHandle)> closing(file, &CloseHandle);
    DWORD error = ERROR_SUCCESS;
    content([&](const char* data, std::size_t size) {
        DWORD wrote = 0;
        if (error != ERROR_SUCCESS) return;
        if (!WriteFile(file, data, static_cast<DWORD>(size), &wrote, nullptr))
            error = GetLastError();
        else if (wrote != size)
            error = ERROR_DISK_FULL;
    });
    // On the disk before the folder that holds it becomes the release.
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file)) error = GetLastError();
    return error == ERROR_SUCCESS ? std::wstring() : failure(error);
}

// Before a byte is written, so that a disk that can't hold the release says so at once rather than after
// minutes of unpacking. The marker lists every file's size; each takes whole clusters, 4 KiB by NTFS's
// default. Gives why there is no room, or nothing.
std::wstring check_room(const fs::path& root, const ReleaseMarker& marker, const std::string& marker_text) {
    constexpr std::uint64_t cluster_bytes = 4096;
    const auto on_disk = [&](std::uint64_t bytes) {
        return (bytes + cluster_bytes - 1) / cluster_bytes * cluster_bytes;
    };
    std::uint64_t needed = on_disk(marker_text.size());
    // A marker's sizes may add up past what 64 bits hold, which no disk has.
    for (const ReleaseFile& file : marker.files)
        needed = std::min(needed, UINT64_MAX - on_disk(file.size)) + on_disk(file.size);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr))
        return L"can't tell the free space in " + root.wstring() + L": " + system_message(GetLastError());
    if (available.QuadPart >= needed) return {};
    const auto in_mib = [](std::uint64_t bytes) {
        return std::to_wstring((bytes >> 20) + ((bytes & ((1 << 20) - 1)) != 0)) + L" MiB";
    };
    return L"The disk is full: Halvorune " + widen(marker.version) + L" needs " + in_mib(needed) + L" in " +
           root.wstring() + L", which has " + in_mib(available.QuadPart) +
           L" free. Make room on the disk, and run the setup again.";
}

// Into a folder of this process's own; the install marker last, so that a folder with one has every file that
// came before it. Gives why it failed, or nothing.
std::wstring unpack(Release& release, const fs::path& folder) {
    try {
        TarReader archive = release.archive();
        std::optional<std::string> marker;
        while (const std::optional<TarReader::Entry> entry = archive.next()) {
            const std::optional<fs::path> place = inside(folder, entry->path);
            if (!place) return L"the setup's release reaches outside its folder: " + widen(entry->path);
            const fs::path& path = *place;
            if (const DWORD error = make_folders(entry->folder ? path : path.parent_path()))
                return L"can't make " + path.wstring() + L": " + system_message(error);
            if (entry->folder) continue;
            if (is_marker(entry->path)) {
                marker.emplace();
                archive.read_content([&](const char* data, std::size_t size) { marker->append(data, size); });
                continue;
            }
            if (std::wstring why = write_file([&](const auto& take) { archive.read_content(take); }, path);
                !why.empty())
                return why;
        }
        if (!marker) return L"the setup's release has no install marker";
        return write_file([&](const auto& take) { take(marker->data(), marker->size()); },
                          folder / install_marker_file);
    } catch (const std::runtime_error& error) {
        return widen(error.what());
    }
}

std::string version_in(const fs::path& release) {
    const std::optional<ReleaseMarker> marker = read_install_marker(release);
    return marker ? marker->version : std::string();
}

// Of the release that the root holds, also when a swap was cut off between its two moves.
std::string installed_version(const fs::path& root) {
    const std::string version = version_in(root / current_folder);
    return version.empty() ? version_in(root / retired_folder) : version;
}

// `why`, and a sentence after it: the system's own text ends one already.
std::wstring then(const std::wstring& why, const std::wstring& sentence) {
    return why + (why.ends_with(L'.') ? L" " : L". ") + sentence;
}

// Unpacks the release and swaps it in, and puts what runs from the root beside it. The caller holds the
// lock. Gives why it failed, or nothing; `undone` gets what stays of the release before, while this one is
// installed and registered all the same.
std::wstring install(Release& release, const fs::path& root, std::wstring& undone) {
    const fs::path staged = root / staged_folder, current = root / current_folder,
                   unpacking = unpacking_folder(root);
    // What a setup or an update that was cut off left, and a staged release that isn't whole.
    if (std::wstring why = finish_locked(root, "setup"); !why.empty()) return why;
    if (std::wstring why = unpack(release, unpacking); !why.empty()) {
        remove_tree(unpacking);
        return why;
    }
    if (const std::string missing = missing_from_release(unpacking); !missing.empty()) {
        remove_tree(unpacking);
        return L"the setup's release isn't whole once unpacked: " + widen(missing);
    }
    if (!is_there(current)) {
        if (const DWORD moved = move_patiently(unpacking, current, Replace::no)) {
            remove_tree(unpacking);
            return L"can't make " + current.wstring() + L": " + system_message(moved);
        }
    } else {
        // The swap goes through "staged": a release that an update staged there goes, and the next update
        // check downloads it again when it is newer than this one, as after a repair.
        if (const std::string waiting = version_in(staged), fresh = version_in(unpacking);
            !waiting.empty() && std::is_gt(compare_versions(waiting, fresh)))
            write_log(current, "setup", "WARN",
                      L"the waiting update to " + widen(waiting) + L" goes, as " + widen(fresh) +
                          L" is installed again; the next update check downloads it anew");
        fs::path stays;
        if (const DWORD error = remove_tree(staged, &stays); error != ERROR_SUCCESS) {
            remove_tree(unpacking);
            return L"can't clear away " + stays.wstring() + L": " + system_message(error);
        }
        if (const DWORD moved = move_patiently(unpacking, staged, Replace::no)) {
            remove_tree(unpacking);
            return L"can't move " + unpacking.wstring() + L" to " + staged.wstring() + L": " +
                   system_message(moved);
        }
        if (std::wstring why = swap_in_staged_locked(root, "setup"); !why.empty()) {
            // A copy started meanwhile holds the release that is there.
            return copies_running(root) ? then(why, L"Close Halvorune, and run the setup again.") : why;
        }
    }
    undone = complete_swap(root);
    for (std::wstring why : {register_installation(root), make_shortcut(root)}) {
        if (!why.empty()) return why;
    }
    return {};
}

// As "Run as administrator", or an administrator's console, starts it: with the elevated token of an account
// whose other, linked, token is a member's. An account without a linked token (an administrator's where User
// Account Control is off, the built-in Administrator's) has no other to install as, and installs into its own
// profile, as the member that it is.
bool started_as_administrator() {
    HANDLE token = nullptr;
    TOKEN_ELEVATION_TYPE elevation{};
    DWORD size = 0;
    const bool elevated =
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
        GetTokenInformation(token, TokenElevationType, &elevation, sizeof elevation, &size) &&
        elevation == TokenElevationTypeFull;
    if (token) CloseHandle(token);
    return elevated;
}

std::wstring account_name() {
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    return GetUserNameW(name, &size) ? std::wstring(name) : L"this account";
}

// Through the launcher, from the root, as every start of the program.
void start_program(const fs::path& root) {
    const fs::path launcher = root / launcher_file;
    // The member started the setup, and waits for the program's window.
    const HANDLE started = start_in_front({launcher.wstring()}, root.c_str());
    if (!started) {
        write_log(root / current_folder, "setup", "ERROR",
                  L"can't start " + launcher.wstring() + L": " + system_message(GetLastError()));
        return;
    }
    CloseHandle(started);
}

int run(const std::vector<std::wstring>& arguments) {
    // Whoever asks for quiet gets it, also beside a switch of another setup's.
    const bool quiet = std::ranges::find(arguments, L"--quiet") != arguments.end();
    remove_uninstall_copies();
    const fs::path data = user_data(), root = data / root_folder;
    const auto end = [&](Outcome outcome, const std::wstring& why, bool show = true) {
        write_log(root / current_folder, "setup", outcome == failed ? "ERROR" : "WARN", why);
        if (!quiet && show)
            MessageBoxW(nullptr, why.c_str(), title,
                        MB_OK | (outcome == failed ? MB_ICONERROR : MB_ICONWARNING));
        return outcome;
    };
    if (const auto unknown =
            std::ranges::find_if(arguments, [](const std::wstring& word) { return word != L"--quiet"; });
        unknown != arguments.end()) {
        return end(wrong_command_line,
                   L"This setup takes no \"" + *unknown +
                       L"\". Started with nothing, it installs Halvorune and starts it; with --quiet, it "
                       L"installs Halvorune without a word.");
    }
    if (data.empty()) return end(failed, L"LOCALAPPDATA names no folder");
    Release release;
    if (std::wstring why = release.open(own_program_file()); !why.empty()) return end(failed, why);
    if (!release.is_intact()) return end(failed, L"This setup is damaged: download it again.");
    std::optional<ReleaseMarker> marker;
    std::string marker_text;
    try {
        marker_text = release_marker(release);
        marker = parse_install_marker(marker_text);
    } catch (const std::runtime_error& error) {
        return end(failed, widen(error.what()));
    }
    if (!marker) return end(failed, L"This setup's release has no version.");
    const std::string& version = marker->version;
    // Into that account's profile, and the program would run with its rights. Asked before the installation's
    // lock is taken, so that no other setup or start waits for the answer.
    const bool as_administrator = started_as_administrator();
    if (as_administrator) {
        const std::wstring account = account_name();
        const std::wstring question =
            L"This setup installs Halvorune for one Windows account, and needs no administrator's rights. "
            L"Started as administrator, it installs Halvorune for the account \"" +
            account + L"\", and doesn't start it.\n\nInstall Halvorune for \"" + account + L"\"?";
        if (quiet ||
            MessageBoxW(nullptr, question.c_str(), title, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return end(administrator,
                       L"started as administrator, for the account \"" + account + L"\"" +
                           L": a setup for one account runs as that account, without administrator's rights",
                       false);
    }
    while (copies_running(root)) {
        constexpr wchar_t close_it[] =
            L"Halvorune is running and must be closed.\n\nClose it, then choose Retry.";
        if (quiet || MessageBoxW(nullptr, close_it, title, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return end(running, L"Halvorune is running from " + root.wstring() + L" and must be closed",
                       false);
    }
    if (const DWORD error = make_folders(root))
        return end(failed, L"can't make " + root.wstring() + L": " + system_message(error));
    if (std::wstring why = check_room(root, *marker, marker_text); !why.empty()) return end(failed, why);
    // One hold of the lock from the check of what is installed to the end of the swap: another setup that
    // runs meanwhile waits, and then sees what this one installed.
    std::optional<ChangeLock> lock;
    {
        WaitingNote note(
            quiet, title,
            L"Another setup of Halvorune, or an update, is changing the installation. This setup "
            L"goes on as soon as it has ended.");
        lock.emplace(root, change_patience, [&] {
            write_log(
                root / current_folder, "setup", "INFO",
                L"waiting for another program to finish changing the installation in " + root.wstring());
            note.show();
        });
    }
    if (!lock->locked()) return end(failed, lock->failure());
    const std::string installed = installed_version(root);
    if (!installed.empty() && std::is_lt(compare_versions(version, installed))) {
        return end(newer_installed, L"Halvorune " + widen(installed) +
                                        L" is installed, which is newer than " + widen(version) +
                                        L" in this setup: it stays as it is.");
    }
    // Started while this setup waited for the lock, a copy holds the release that would go.
    if (copies_running(root))
        return end(running, L"Halvorune is running from " + root.wstring() + L" and must be closed");
    std::wstring undone;
    if (std::wstring why = install(release, root, undone); !why.empty()) {
        const std::string there = installed_version(root);
        return end(failed,
                   there.empty() ? why : then(why, L"Halvorune " + widen(there) + L" stays installed."));
    }
    write_log(root / current_folder, "setup", "INFO",
              L"installed " + widen(version_in(root / current_folder)) + L" in " + root.wstring());
    if (!undone.empty()) {
        end(done, then(L"Halvorune " + widen(version) + L" is installed, but " + undone,
                       L"Halvorune works with the one there, and its next start or update tries again."));
    }
    lock.reset();  // The launcher takes it.
    if (!quiet && !as_administrator) start_program(root);
    return done;
}

}  // namespace
}  // namespace halvorune::platform::updater

int main() {
    halvorune::platform::load_from_system_folder_only();
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return halvorune::platform::updater::wrong_command_line;
    return halvorune::platform::updater::run({words + 1, words + count});
}
