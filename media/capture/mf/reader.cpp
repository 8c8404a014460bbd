/*
 * Drives a capture device through an asynchronous source reader and hands out its samples one by
 * one. `set_up` ties the source reader to the inbox and lists the modes, `set_mode` chooses one,
 * `start` makes the first request, and `read` takes what the inbox has stored and maps it.
 * `current_mode` writes `layout_`, by which `read` maps the samples, so it has to run again
 * whenever the output type changes. `make_reader` builds all this over a given source, and
 * `open_mf_reader` opens the source first.
 */
#include "media/capture/mf/reader.h"

#include <algorithm>

#include "media/capture/mf/enumerator.h"
#include "media/capture/mf/locked_sample.h"
#include "media/capture/mf/runtime.h"
#include "media/capture/mf/sample_inbox.h"

namespace halvorune::media::capture::mf {
namespace {

constexpr auto all_streams = static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS);
constexpr auto current_type_index = static_cast<DWORD>(MF_SOURCE_READER_CURRENT_TYPE_INDEX);

// Converters stay allowed, so that the system may decode MJPG for us; it is to do nothing else.
HRESULT make_reader_settings(IMFSourceReaderCallback& callback, ComPtr<IMFAttributes>& settings) {
    const std::pair<GUID, bool> switches[] = {
        {MF_LOW_LATENCY, true},
        {MF_READWRITE_DISABLE_CONVERTERS, false},
        {MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, false},
        {MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING, false},
    };
    HRESULT result = MFCreateAttributes(settings.put(), std::size(switches) + 1);
    // The first failure sticks: the keys after it are skipped, and it is what the caller gets.
    for (const auto& [key, on] : switches) {
        if (SUCCEEDED(result)) result = settings->SetUINT32(key, on);
    }
    // The callback makes the source reader asynchronous: `ReadSample` returns at once and the
    // result arrives in `OnReadSample`.
    return SUCCEEDED(result) ? settings->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, &callback) : result;
}

// A decoder's pictures are whole macroblocks: its height may be the device's rounded up to 16.
bool within_rounding(std::int32_t output_height, std::int32_t native_height) {
    constexpr std::int32_t macroblock = 16;
    // A native height of 1080 allows 1080 to 1088, as (1080 + 15) / 16 * 16 = 1088; 720 is a
    // multiple of 16 already and allows only itself.
    return output_height >= native_height &&
           output_height <= (native_height + macroblock - 1) / macroblock * macroblock;
}

// The order of the members matters, for they go in reverse: the held sample first, then the source
// reader, the inbox and the source, and last the runtime, so that Media Foundation still runs
// while its objects are released.
class MfReader final : public Reader {
public:
    MfReader(std::shared_ptr<Runtime> runtime, ComPtr<IMFMediaSource> source, std::shared_ptr<Signal> signal)
        : runtime_(std::move(runtime)),
          source_(std::move(source)),
          inbox_(SampleInbox::create(std::move(signal))) {}

    ~MfReader() override {
        // After `close` a late callback turns back at once, and the shutdown stops the source.
        // Only then is it worth waiting in `drain` for a callback that had already got in.
        inbox_->close();
        source_->Shutdown();
        inbox_->drain();
    }

    bool set_up(std::string& error);

    std::vector<Mode> modes() override { return modes_of(modes_); }
    bool set_mode(const Mode& wanted, ReaderMode& settled, std::string& error) override;
    bool current_mode(ReaderMode& settled, std::string& error) override;
    bool start(std::string& error) override {
        return succeeded(inbox_->request_from(*reader_), "the capture device won't start", error);
    }
    ReadResult read(std::chrono::milliseconds timeout, SampleView& view) override;
    std::uint64_t lost() override { return inbox_->lost(); }
    std::string error() override { return error_; }

private:
    // With a native type the samples come as the device makes them; with another the source reader
    // has to put a decoder in between.
    HRESULT set_type(IMFMediaType& type) {
        return reader_->SetCurrentMediaType(video_stream, nullptr, &type);
    }
    bool decode_into(const GUID& subtype, const Mode& wanted);

    std::shared_ptr<Runtime> runtime_;
    ComPtr<IMFMediaSource> source_;
    ComPtr<SampleInbox> inbox_;
    ComPtr<IMFSourceReader> reader_;
    std::vector<NativeMode> modes_;
    ReaderMode layout_;
    // The sample behind the view that `read` gave last; the view points into it.
    std::optional<LockedSample> held_;
    std::string error_;
};

bool MfReader::set_up(std::string& error) {
    ComPtr<IMFAttributes> settings;
    if (!succeeded(make_reader_settings(*inbox_, settings), "can't set up the source reader", error) ||
        !succeeded(MFCreateSourceReaderFromMediaSource(source_.get(), settings.get(), reader_.put()),
                   "can't create a source reader on the capture device", error)) {
        return false;
    }
    // Everything is switched off first, so that a device with further streams delivers video
    // alone.
    reader_->SetStreamSelection(all_streams, false);
    if (!succeeded(reader_->SetStreamSelection(video_stream, true), "the capture device has no video stream",
                   error)) {
        return false;
    }
    modes_ = list_native_modes(*reader_);
    return true;
}

bool MfReader::set_mode(const Mode& wanted, ReaderMode& settled, std::string& error) {
    // When several native types amount to the same mode, the first in the device's order is taken.
    const auto entry = std::ranges::find(modes_, wanted, &NativeMode::mode);
    if (entry == modes_.end()) {
        error = "the capture device doesn't offer that mode";
        return false;
    }
    ComPtr<IMFMediaType> native;
    HRESULT result = reader_->GetNativeMediaType(video_stream, entry->native_index, native.put());
    if (SUCCEEDED(result)) result = set_type(*native);
    if (!succeeded(result, "the capture device won't take that mode", error)) return false;

    // The system is asked to decode to NV12, then to YUY2. When both fail, the native type is set
    // again, because a failed attempt may have left another one in place, and the samples stay
    // MJPG. `current_mode` then reads back what really holds.
    if (wanted.format == PixelFormat::mjpg && !decode_into(MFVideoFormat_NV12, wanted) &&
        !decode_into(MFVideoFormat_YUY2, wanted)) {
        set_type(*native);
    }
    return current_mode(settled, error);
}

// The reader may meet the request by switching the device to another mode, which does not count.
bool MfReader::decode_into(const GUID& subtype, const Mode& wanted) {
    const ComPtr<IMFMediaType> output = make_media_type(subtype, wanted);
    ComPtr<IMFMediaType> native;
    // A native type that can't be parsed gives an empty optional, which equals no mode, and so
    // counts as a refusal too.
    return output && SUCCEEDED(set_type(*output)) &&
           SUCCEEDED(reader_->GetNativeMediaType(video_stream, current_type_index, native.put())) &&
           parse_media_type(*native, true) == wanted;
}

// Both types are needed: when the system decodes, the output says NV12 while the device still runs
// in MJPG. The mode comes from the native type; format, stride and rows come from the output.
bool MfReader::current_mode(ReaderMode& settled, std::string& error) {
    ComPtr<IMFMediaType> output_type;
    ComPtr<IMFMediaType> native_type;
    HRESULT result = reader_->GetCurrentMediaType(video_stream, output_type.put());
    if (SUCCEEDED(result))
        result = reader_->GetNativeMediaType(video_stream, current_type_index, native_type.put());
    if (!succeeded(result, "can't read the capture device's mode back", error)) return false;

    const std::optional<Mode> native = parse_media_type(*native_type, true);
    const std::optional<Mode> output = parse_media_type(*output_type, false);
    if (!native || !output || native->width != output->width ||
        !within_rounding(output->height, native->height)) {
        error = "the capture device settled on a mode we don't take";
        return false;
    }
    UINT32 sample_size = 0;
    // The attribute is optional, so its absence is no error; 0 stands for not stated.
    if (FAILED(output_type->GetUINT32(MF_MT_SAMPLE_SIZE, &sample_size))) sample_size = 0;
    UINT32 range = MFNominalRange_Unknown;
    if (FAILED(output_type->GetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, &range))) range = MFNominalRange_Unknown;
    // Reached only when every check has passed, so a failed call leaves the former layout in
    // force. A range that is absent or unknown counts as limited.
    settled = layout_ = {.mode = *native,
                         .output_format = output->format,
                         .stride = stride_of(*output_type, *output),
                         .sample_size = sample_size,
                         .rows = output->height,
                         .full_range = range == MFNominalRange_0_255};
    return true;
}

ReadResult MfReader::read(std::chrono::milliseconds timeout, SampleView& view) {
    // Ends the former view before the wait, so that its sample isn't held for the whole timeout.
    held_.reset();
    SampleInbox::Item item = inbox_->take(timeout);
    if (item.sample) view = held_.emplace(std::move(item.sample), layout_).view();
    // The inbox stops asking at an event, so the flow is set going again here. A sample that came
    // with the change is given by the next `read`; the caller must call `current_mode` before
    // that, or it would be mapped by the old layout.
    if (item.result == ReadResult::output_type_changed) {
        item.failure = inbox_->request_from(*reader_);
        if (FAILED(item.failure)) item.result = ReadResult::failed;
    }
    // Also filled when the device has gone, since that result carries a failure code as well.
    if (FAILED(item.failure)) error_ = "the capture device stopped: " + hresult_text(item.failure);
    return item.result;
}

}  // namespace

std::unique_ptr<Reader> make_reader(IMFMediaSource* source, std::shared_ptr<Signal> signal,
                                    std::string& error) {
    std::shared_ptr<Runtime> runtime = acquire_runtime(error);
    if (!source) error = "no media source";
    if (!runtime || !source) return nullptr;

    auto reader = std::make_unique<MfReader>(std::move(runtime), ComPtr(source), std::move(signal));
    // On failure the reader's destructor runs and shuts the source down, so the caller can't go on
    // using it.
    if (!reader->set_up(error)) return nullptr;
    return reader;
}

std::unique_ptr<Reader> open_mf_reader(const std::string& link, std::shared_ptr<Signal> signal,
                                       std::string& error) {
    // Held until the end: opening the source needs Media Foundation running, and `make_reader`
    // then shares this runtime instead of starting another.
    const std::shared_ptr<Runtime> runtime = acquire_runtime(error);
    if (!runtime) return nullptr;
    const ComPtr<IMFMediaSource> source = open_media_source(link, error);
    return source ? make_reader(source.get(), std::move(signal), error) : nullptr;
}

}  // namespace halvorune::media::capture::mf
