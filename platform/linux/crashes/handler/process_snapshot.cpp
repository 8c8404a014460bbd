#include "platform/linux/crashes/handler/process_snapshot.h"

#include <elf.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace halvorune::platform::crashes {
namespace {

constexpr std::uint64_t red_zone_bytes = 128;  // A function may keep data this far below the stack pointer.
constexpr std::uint64_t most_stack_bytes = 256 * 1024;
constexpr std::uint64_t most_note_bytes = 4096;

struct Mapping {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool readable = false;
    std::uint64_t file_offset = 0;
    std::string path;
};

std::vector<Mapping> parse_maps(const std::string& maps) {
    std::vector<Mapping> mappings;
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        Mapping& mapping = mappings.emplace_back();
        char dash = 0;
        std::string access, device, inode;
        std::istringstream fields(line);
        fields >> std::hex >> mapping.begin >> dash >> mapping.end >> access >> mapping.file_offset >>
            device >> inode;
        std::getline(fields >> std::ws, mapping.path);
        mapping.readable = access.starts_with('r');
    }
    return mappings;
}

// As much of it as can be read.
std::string read_memory(pid_t process, std::uint64_t address, std::size_t size) {
    std::string bytes(size, '\0');
    const iovec here{bytes.data(), size};
    const iovec there{reinterpret_cast<void*>(address), size};
    bytes.resize(std::max<ssize_t>(process_vm_readv(process, &here, 1, &there, 1, 0), 0));
    return bytes;
}

// Zeroes where it can't be read.
template <typename Record>
Record read_record(pid_t process, std::uint64_t address) {
    Record record{};
    const std::string bytes = read_memory(process, address, sizeof record);
    std::memcpy(&record, bytes.data(), bytes.size());
    return record;
}

std::string find_build_id(pid_t process, std::uint64_t notes, std::uint64_t size) {
    const auto padded = [](std::uint64_t length) { return (length + 3) / 4 * 4; };
    for (std::uint64_t at = notes; at < notes + std::min(size, most_note_bytes);) {
        const auto note = read_record<Elf64_Nhdr>(process, at);
        const std::uint64_t content = at + sizeof note + padded(note.n_namesz);
        if (note.n_type == NT_GNU_BUILD_ID && note.n_descsz < most_note_bytes) {
            return read_memory(process, content, note.n_descsz);
        }
        at = content + padded(note.n_descsz);
    }
    return {};
}

// From memory, because the file may have been replaced since. Notes lie in the image's first segment.
std::string read_build_id(pid_t process, std::uint64_t base, const Elf64_Ehdr& header) {
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        const auto segment = read_record<Elf64_Phdr>(process, base + header.e_phoff + i * sizeof(Elf64_Phdr));
        if (segment.p_type != PT_NOTE) continue;
        if (std::string id = find_build_id(process, base + segment.p_offset, segment.p_filesz); !id.empty())
            return id;
    }
    return {};
}

std::vector<Module> find_modules(pid_t process, const std::vector<Mapping>& mappings) {
    std::vector<Module> modules;
    for (const Mapping& mapping : mappings) {
        if (!mapping.path.starts_with('/') || mapping.path.starts_with("/dev/")) continue;
        if (!modules.empty() && modules.back().path == mapping.path) {
            modules.back().size = mapping.end - modules.back().base;
        } else if (mapping.file_offset == 0) {
            const auto header = read_record<Elf64_Ehdr>(process, mapping.begin);
            if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) continue;
            modules.push_back({.base = mapping.begin,
                               .size = mapping.end - mapping.begin,
                               .path = mapping.path,
                               .build_id = read_build_id(process, mapping.begin, header)});
        }
    }
    return modules;
}

std::string read_process_file(pid_t process, const char* name) {
    return (std::ostringstream() << std::ifstream("/proc/" + std::to_string(process) + '/' + name).rdbuf())
        .str();
}

// Where the main thread's frames end. Above them lies the environment, which may hold anybody's secrets.
std::uint64_t main_stack_top(pid_t process) {
    constexpr int first_field_after_name = 3;
    constexpr int start_stack_field = 28;
    const std::string status = read_process_file(process, "stat");
    std::istringstream fields(status.substr(status.rfind(')') + 1));
    std::string skipped;
    for (int field = first_field_after_name; field < start_stack_field; ++field) fields >> skipped;
    std::uint64_t top = 0;
    fields >> top;
    return top;
}

void read_stack(pid_t process, const std::vector<Mapping>& mappings, std::uint64_t stack_pointer,
                ProcessSnapshot& snapshot) {
    // After an overflow the pointer lies below the stack, so this is the first readable memory at or above
    // it.
    const auto stack = std::ranges::find_if(
        mappings, [&](const Mapping& mapping) { return mapping.readable && mapping.end > stack_pointer; });
    if (stack == mappings.end() || stack->begin >= stack_pointer + most_stack_bytes) return;

    const std::uint64_t begin = std::max(stack->begin, stack_pointer - red_zone_bytes);
    const std::uint64_t end = stack->path == "[stack]" ? main_stack_top(process) : stack->end;
    snapshot.stack_address = begin;
    if (end > begin) snapshot.stack = read_memory(process, begin, std::min(end - begin, most_stack_bytes));
}

}  // namespace

ProcessSnapshot take_snapshot(pid_t process, std::uint64_t stack_pointer) {
    ProcessSnapshot snapshot{.maps = read_process_file(process, "maps")};
    const std::vector<Mapping> mappings = parse_maps(snapshot.maps);
    snapshot.modules = find_modules(process, mappings);
    read_stack(process, mappings, stack_pointer, snapshot);
    return snapshot;
}

}  // namespace halvorune::platform::crashes
