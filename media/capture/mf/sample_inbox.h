// The source reader's callback. On Media Foundation's threads it stores the newest two samples, or the event
// that ended them, and asks for the next; the reader's thread takes them out. The system may keep it, and
// call it, after the reader has gone.
#pragma once

#include <atomic>
#include <deque>

#include "media/capture/mf/media_types.h"
#include "media/capture/mf/reader.h"

namespace halvorune::media::capture::mf {

// A COM object is destroyed by its own Release, never through an interface, which has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class SampleInbox final : public IMFSourceReaderCallback {
public:
    struct Item {
        ReadResult result = ReadResult::timed_out;
        ComPtr<IMFSample> sample;
        HRESULT failure = S_OK;
    };

    static ComPtr<SampleInbox> create(std::shared_ptr<Signal> signal);

    // Asks the reader for one sample, and from then on for the next whenever one has come.
    HRESULT request_from(IMFSourceReader& reader);
    Item take(std::chrono::milliseconds timeout);
    std::uint64_t lost() const { return lost_; }

    // From now on whatever comes is ignored.
    void close();
    // After `close`: waits a while for a running callback, then lets go of the reader and the samples.
    void drain();

    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT OnReadSample(HRESULT status, DWORD stream, DWORD flags, LONGLONG time,
                         IMFSample* sample) override;
    HRESULT OnFlush(DWORD /*stream*/) override { return S_OK; }
    HRESULT OnEvent(DWORD /*stream*/, IMFMediaEvent* /*event*/) override { return S_OK; }

private:
    explicit SampleInbox(std::shared_ptr<Signal> signal) : signal_(std::move(signal)) {}

    ComPtr<IMFSample> store(IMFSample& sample);
    void leave_callback(HRESULT next_request);

    std::atomic<ULONG> references_ = 1;
    std::atomic<std::uint64_t> lost_ = 0;
    const std::shared_ptr<Signal> signal_;

    // Under the signal's mutex, which is never held during a request.
    IMFSourceReader* reader_ = nullptr;  // Not owned: it owns us.
    bool closing_ = false;
    int in_callback_ = 0;
    std::deque<ComPtr<IMFSample>> samples_;
    std::optional<Item> event_;
};
#pragma GCC diagnostic pop

}  // namespace halvorune::media::capture::mf
