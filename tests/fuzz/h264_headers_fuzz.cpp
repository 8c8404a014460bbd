// Any bytes, as a run of access units. The header reader stays inside them and reports only what a stream
// can say, and tidying an access unit keeps every NAL unit but the filler.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>

#include "media/codecs/decode/key_frame_gate.h"
#include "media/codecs/h264/access_unit.h"
#include "tests/fuzz/require.h"

namespace halvorune::media {
namespace {

using test::require;

void check_info(const AccessUnitInfo& info, ByteView bytes) {
    require(info.idr == is_idr(bytes));
    require(info.has_slice || !info.reference);
    if (!info.has_slice) return;
    require(std::has_single_bit(info.max_frame_num) && info.max_frame_num >= 16 &&
            info.max_frame_num <= 65536);
    require(info.frame_num < info.max_frame_num);
}

// A unit whose header is a zero byte is no unit, and may go with the trailing zeros.
std::vector<NalType> meaningful_types(ByteView bytes) {
    std::vector<NalType> types = nal_types(bytes);
    std::erase(types, NalType::filler);
    std::erase(types, NalType{});
    return types;
}

void check_tidying(std::vector<std::uint8_t> bytes, ParameterSets& parameter_sets) {
    const std::vector<NalType> before = meaningful_types(bytes);
    require(padding_bytes(bytes) <= bytes.size());
    bytes.resize(strip_filler(bytes));
    require(meaningful_types(bytes) == before);

    parameter_sets.remember(bytes);
    const std::size_t size = bytes.size();
    const bool inserted = parameter_sets.insert_missing(bytes);
    require(inserted == (bytes.size() > size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    H264Headers headers;
    KeyFrameGate gate(std::chrono::seconds(1));
    ParameterSets parameter_sets;
    while (input.remaining_bytes() > 0) {
        const std::string text = input.ConsumeRandomLengthString();
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const AccessUnitInfo info = headers.read(bytes);
        check_info(info, bytes);
        require(gate.admit(info, false) != KeyFrameGate::Admission::dropped || !info.idr);
        check_tidying(bytes, parameter_sets);
    }
    return 0;
}

}  // namespace halvorune::media
