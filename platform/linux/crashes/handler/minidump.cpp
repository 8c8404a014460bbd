#include "platform/linux/crashes/handler/minidump.h"

#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

namespace halvorune::platform::crashes {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

enum class Stream : u32 {
    thread_list = 3,
    module_list = 4,
    memory_list = 5,
    exception = 6,
    system_info = 7,
    comment = 10,
    misc_info = 15,
    linux_maps = 0x47670009,
};

// The format's records: little-endian, and without padding.
#pragma pack(push, 1)
struct Location {
    u32 size = 0;
    u32 offset = 0;
};
struct Memory {
    u64 address = 0;
    Location content;
};
struct Header {
    char signature[4] = {'M', 'D', 'M', 'P'};
    u32 version = 0xA793;
    u32 stream_count = 0;
    u32 directory = 0;
    u32 checksum = 0;
    u32 time = 0;
    u64 flags = 0;
};
struct DirectoryEntry {
    Stream type;
    Location content;
};
struct SystemInfo {
    u16 architecture = 9;  // x86-64
    u16 level_and_revision[2] = {};
    u8 processors = 0;
    u8 product_type = 0;
    u32 version[3] = {};
    u32 platform = 0x8201;  // Linux
    u32 description = 0;
    u8 suite_and_features[28] = {};
};
struct MiscInfo {
    u32 size = 24;
    u32 valid_fields = 1;  // Only the process id.
    u32 process = 0;
    u32 times[3] = {};
};
struct Registers {
    u64 parameter_homes[6] = {};
    u32 valid_fields = 0x10000B;  // x86-64: control, integer and floating-point registers.
    u32 mxcsr = 0;
    u16 cs = 0;
    u16 other_segments[5] = {};
    u32 flags = 0;
    u64 debug[6] = {};
    u64 general[17] = {};  // In the order of `general_registers`.
    _libc_fpstate floating_point{};
    u8 vector_and_branch[464] = {};
};
struct Thread {
    u32 id = 0;
    u8 scheduling[20] = {};
    Memory stack;
    Location registers;
};
struct Exception {
    u32 thread = 0;
    u32 alignment = 0;
    u32 signal = 0;
    u32 signal_code = 0;
    u64 nested = 0;
    u64 address = 0;
    u8 parameters[128] = {};
    Location registers;
};
struct ModuleEntry {
    u64 base = 0;
    u32 size = 0;
    u32 checksum_and_time[2] = {};
    u32 name = 0;
    u8 version[52] = {};
    Location identity;
    u8 unused[24] = {};
};
#pragma pack(pop)
static_assert(sizeof(Header) == 32 && sizeof(SystemInfo) == 56 && sizeof(Registers) == 1232 &&
              sizeof(Thread) == 48 && sizeof(Exception) == 168 && sizeof(ModuleEntry) == 108);

constexpr int general_registers[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                     REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                     REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
constexpr char elf_build_id_signature[] = "LEpB";

template <typename Record>
std::string bytes_of(const Record& record) {
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

template <typename Record>
std::string list_of(const std::vector<Record>& records) {
    std::string bytes = bytes_of(static_cast<u32>(records.size()));
    for (const Record& record : records) bytes += bytes_of(record);
    return bytes;
}

class DumpFile {
public:
    Location add(const std::string& bytes) {
        file_.resize((file_.size() + 7) / 8 * 8);
        const Location location{static_cast<u32>(bytes.size()), static_cast<u32>(file_.size())};
        file_ += bytes;
        return location;
    }

    // Gives its offset.
    u32 add_text(const std::string& text) {
        const std::u16string wide = to_utf16(text);
        const std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
        return add(bytes_of(static_cast<u32>(bytes.size())) + bytes + bytes_of(u'\0')).offset;
    }

    void add_stream(Stream type, const std::string& bytes) {
        directory_ += bytes_of(DirectoryEntry{type, add(bytes)});
    }

    std::string finish() {
        const Header header{.stream_count = static_cast<u32>(directory_.size() / sizeof(DirectoryEntry)),
                            .directory = add(directory_).offset,
                            .time = static_cast<u32>(std::time(nullptr))};
        return file_.replace(0, sizeof header, bytes_of(header));
    }

private:
    static std::u16string to_utf16(const std::string& text) {
        try {
            return std::filesystem::path(text).u16string();
        } catch (const std::filesystem::filesystem_error&) {
            return {text.begin(), text.end()};  // A path need not be UTF-8.
        }
    }

    std::string file_ = bytes_of(Header{});
    std::string directory_;
};

void add_system(DumpFile& file) {
    utsname system{};
    uname(&system);
    u32 major = 0, minor = 0, patch = 0;
    std::sscanf(system.release, "%u.%u.%u", &major, &minor, &patch);
    const SystemInfo info{.processors = static_cast<u8>(std::min(std::thread::hardware_concurrency(), 255U)),
                          .version = {major, minor, patch},
                          .description = file.add_text(std::string(system.sysname) + ' ' + system.release)};
    file.add_stream(Stream::system_info, bytes_of(info));
}

Registers registers_of(const CrashNotice& crash) {
    Registers registers{.mxcsr = crash.floating_point.mxcsr,
                        .cs = static_cast<u16>(crash.registers[REG_CSGSFS]),
                        .flags = static_cast<u32>(crash.registers[REG_EFL]),
                        .floating_point = crash.floating_point};
    for (std::size_t i = 0; i < std::size(general_registers); ++i) {
        registers.general[i] = crash.registers[general_registers[i]];
    }
    return registers;
}

void add_crashing_thread(DumpFile& file, const CrashNotice& crash, const ProcessSnapshot& process) {
    const Thread thread{.id = static_cast<u32>(crash.thread),
                        .stack = {process.stack_address, file.add(process.stack)},
                        .registers = file.add(bytes_of(registers_of(crash)))};
    file.add_stream(Stream::thread_list, list_of<Thread>({thread}));
    file.add_stream(Stream::memory_list, list_of<Memory>({thread.stack}));
    file.add_stream(Stream::exception, bytes_of(Exception{.thread = thread.id,
                                                          .signal = static_cast<u32>(crash.signal),
                                                          .signal_code = static_cast<u32>(crash.signal_code),
                                                          .address = crash.fault_address,
                                                          .registers = thread.registers}));
}

void add_modules(DumpFile& file, const std::vector<Module>& modules) {
    std::vector<ModuleEntry> entries;
    entries.reserve(modules.size());
    for (const Module& module : modules) {
        entries.push_back({.base = module.base,
                           .size = static_cast<u32>(module.size),
                           .name = file.add_text(module.path),
                           .identity = file.add(elf_build_id_signature + module.build_id)});
    }
    file.add_stream(Stream::module_list, list_of(entries));
}

}  // namespace

std::string make_minidump(const CrashNotice& crash, const ProcessSnapshot& process,
                          const std::string& comment) {
    DumpFile file;
    add_system(file);
    file.add_stream(Stream::misc_info, bytes_of(MiscInfo{.process = static_cast<u32>(crash.process)}));
    add_crashing_thread(file, crash, process);
    add_modules(file, process.modules);
    file.add_stream(Stream::linux_maps, process.maps);
    file.add_stream(Stream::comment, comment + '\0');
    return file.finish();
}

}  // namespace halvorune::platform::crashes
