#include "platform/updater/tar.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorune::platform::updater {
namespace {

constexpr std::size_t block_bytes = 512;
constexpr std::size_t chunk_bytes = 1 << 20;

// The POSIX tar format's own values, which not every system's headers give.
constexpr std::string_view tar_magic = "ustar";
constexpr char regular_file = '0';
constexpr char directory = '5';
constexpr unsigned owner_may_run = 0100;

void require(bool holds, const std::string& otherwise) {
    if (!holds) throw std::runtime_error(otherwise);
}

// A header field ends at its first NUL, or fills its room.
std::string_view field(const std::array<char, block_bytes>& header, std::size_t offset, std::size_t size) {
    const std::string_view room(header.data() + offset, size);
    return room.substr(0, room.find('\0'));
}

std::uint64_t octal(std::string_view text) {
    std::uint64_t value = 0;
    for (const char digit : text) {
        if (digit == ' ') continue;
        require(digit >= '0' && digit <= '7' && value < (std::uint64_t{1} << 60),
                "the package isn't a tar archive");
        value = value * 8 + static_cast<std::uint64_t>(digit - '0');
    }
    return value;
}

// Whether `check` holds for each name between the path's slashes, empty ones too.
template <typename Check>
bool every_name(std::string_view path, Check check) {
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (!check(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// A folder's entry may end in a slash; any other empty name would join the path onto the drive's root, where
// a reader that drops "./" puts "/x".
std::string_view without_final_slash(std::string_view entry, bool folder) {
    return folder && entry.size() > 1 && entry.ends_with('/') ? entry.substr(0, entry.size() - 1) : entry;
}

bool stays_inside(std::string_view entry) {
    return !entry.empty() && entry.front() != '/' && entry.find_first_of("\\:") == entry.npos &&
           every_name(entry, [](std::string_view name) { return !name.empty() && name != ".."; });
}

bool same_letters(std::string_view text, std::string_view upper) {
    return std::equal(text.begin(), text.end(), upper.begin(), upper.end(),
                      [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b; });
}

// A device of Windows's whatever follows the name's first dot ("NUL.txt" is NUL too), in any letter case.
// COM and LPT take a digit, or a superscript one, which UTF-8 writes in two bytes.
bool is_device(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (same_letters(stem, device)) return true;
    }
    const std::string_view port = stem.substr(0, 3),
                           number = stem.substr(std::min<std::size_t>(3, stem.size()));
    if (!same_letters(port, "COM") && !same_letters(port, "LPT")) return false;
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Characters that no name on Windows may hold: the control characters, and those of wildcards, pipes and
// redirections.
bool is_reserved(char c) {
    return (c > 0 && c < 32) || std::string_view("<>\"|?*").find(c) != std::string_view::npos;
}

// Windows drops a dot or a blank at the end of a name, so that "a." and "a" are one file there.
bool windows_keeps(std::string_view entry) {
    return std::ranges::none_of(entry, is_reserved) && every_name(entry, [](std::string_view name) {
               return name == "." || (name.back() != '.' && name.back() != ' ' && !is_device(name));
           });
}

// The next character of UTF-8 text, from `at` on; a byte that begins no character stands for itself.
char32_t next_character(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > text.size()) return text[at++] & 0xFF;
    char32_t character = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) character = (character << 6) | (byte(at + i) & 0x3F);
    at += length;
    return character;
}

// As Windows's file systems compare names, for the letters of the Latin, Greek and Cyrillic alphabets: two
// names that differ in their case only are one file there.
char32_t upper_case(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2))
        return c - 0x20;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0 ? c - 1 : c;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

std::u32string upper_case(std::string_view name) {
    std::u32string upper;
    for (std::size_t at = 0; at < name.size();) upper += upper_case(next_character(name, at));
    return upper;
}

}  // namespace

// On Windows a second entry of one place, whatever its letter case, would be written over the first: a second
// install marker, say, after the one that the setup checked. Each folder above an entry has a place too, and
// one spelling: "current/" and "curRent/x" are one folder there and two elsewhere.
void TarReader::take_place(std::string_view named, const Entry& entry) {
    std::vector<std::string_view> names;
    every_name(named, [&](std::string_view name) {
        if (name != ".") names.push_back(name);
        return true;
    });
    require(entry.folder || !names.empty(), "the package holds a file in its folder's place: " + entry.path);
    std::string spelling;
    std::u32string place;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        spelling += (i == 0 ? "" : "/") + std::string(names[i]);
        place += (i == 0 ? U"" : U"/") + upper_case(names[i]);
        const auto [earlier, first] = places_.emplace(
            place, Place{.spelling = spelling, .named = last, .folder = !last || entry.folder});
        if (first) continue;
        Place& there = earlier->second;
        // A folder that an entry inside it implied may be named by an entry of its own, once.
        require(there.spelling == spelling && there.folder && !(last && (there.named || !entry.folder)),
                "the package holds " + there.spelling + " twice, as " + entry.path);
        there.named = there.named || last;
    }
}

void TarReader::read_exactly(char* data, std::size_t size) {
    while (size > 0) {
        const std::size_t got = read_(data, size);
        require(got > 0, "the package is cut short");
        data += got;
        size -= got;
    }
}

void TarReader::skip(std::uint64_t bytes) {
    std::vector<char> ignored(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, chunk_bytes)));
    for (; bytes > 0; bytes -= std::min<std::uint64_t>(bytes, ignored.size()))
        read_exactly(ignored.data(),
                     static_cast<std::size_t>(std::min<std::uint64_t>(bytes, ignored.size())));
}

std::optional<TarReader::Entry> TarReader::next() {
    skip(std::exchange(content_left_, 0) + std::exchange(padding_left_, 0));
    std::array<char, block_bytes> header;
    read_exactly(header.data(), header.size());
    if (std::all_of(header.begin(), header.end(), [](char byte) { return byte == '\0'; }))
        return std::nullopt;

    require(field(header, 257, tar_magic.size() + 1) == tar_magic, "the package isn't a tar archive");
    const std::string_view name = field(header, 0, 100), prefix = field(header, 345, 155),
                           type = field(header, 156, 1);
    Entry entry{.path = prefix.empty() ? std::string(name) : std::string(prefix) + '/' + std::string(name),
                .executable = (octal(field(header, 100, 8)) & owner_may_run) != 0,
                .size = octal(field(header, 124, 12))};
    const char kind = type.empty() ? regular_file : type.front();
    entry.folder = kind == directory;
    const std::string_view named = without_final_slash(entry.path, entry.folder);
    require(stays_inside(named), "the package reaches outside its folder: " + entry.path);
    require(windows_keeps(named), "the package holds a name that Windows can't keep: " + entry.path);
    require(kind == regular_file || kind == directory, "the package holds a link or a device: " + entry.path);
    take_place(named, entry);
    content_left_ = entry.folder ? 0 : entry.size;
    padding_left_ = (block_bytes - content_left_ % block_bytes) % block_bytes;
    return entry;
}

void TarReader::read_content(const Content& take) {
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(content_left_, chunk_bytes)));
    while (content_left_ > 0) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(content_left_, chunk.size()));
        read_exactly(chunk.data(), size);
        content_left_ -= size;
        take(chunk.data(), size);
    }
}

}  // namespace halvorune::platform::updater
