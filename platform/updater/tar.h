// The entries of a package's archive, a plain POSIX tar file, read in order and without Qt, so that the
// setup, which carries its release inside itself, unpacks it as the updater does. Windows reads "\\" as a
// separator and "C:", "//server" and ":stream" as places of their own: an entry may name none of them, on any
// system, nor climb out with "..", nor have an empty name between two slashes (a reader that drops "./" would
// put ".//x" at the drive's root), nor be a name that Windows takes for a device ("NUL", "com1.txt",
// "CONOUT$"), refuses (a "?", a "|", a control character) or keeps otherwise than it is written (a dot or a
// blank at its end), nor come twice, also in another letter case, which Windows takes for one file: so a
// package means the same wherever it is unpacked, and its install marker is the one that was read. Links and
// devices are refused. Every refusal throws std::runtime_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvorune::platform::updater {

class TarReader {
public:
    // Fills `data` with up to `size` bytes of the archive, fewer only at its end.
    using Read = std::function<std::size_t(char* data, std::size_t size)>;

    struct Entry {
        std::string path;  // UTF-8, "/"-separated, inside the folder that it is unpacked into.
        bool folder = false;
        bool executable = false;
        std::uint64_t size = 0;
    };

    explicit TarReader(Read read) : read_(std::move(read)) {}

    // The next file or folder, after what is left of the one before; nothing at the archive's end.
    std::optional<Entry> next();
    using Content = std::function<void(const char* data, std::size_t size)>;

    // The current file's content, in pieces of at most 1 MiB.
    void read_content(const Content& take);

private:
    void read_exactly(char* data, std::size_t size);
    void skip(std::uint64_t bytes);

    Read read_;
    std::uint64_t content_left_ = 0;
    std::uint64_t padding_left_ = 0;
    void take_place(std::string_view named, const Entry& entry);

    // Each entry's path so far, and each folder above one, by its place as Windows compares names.
    struct Place {
        std::string spelling;
        bool named = false;  // By an entry of its own, not only by those inside it.
        bool folder = false;
    };
    std::map<std::u32string, Place> places_;
};

}  // namespace halvorune::platform::updater
