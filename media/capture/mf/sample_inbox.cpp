/*
 * Hands samples from Media Foundation's threads to the reader's thread through a short queue and
 * one pending event. Each callback stores what came, wakes the waiting thread and makes the next
 * request, so one `request_from` keeps the flow going until an event halts it. `take` empties the
 * queue before it gives the event. The shared signal's mutex guards this state, while requests are
 * made and overtaken samples released outside it.
 */
#include "media/capture/mf/sample_inbox.h"

#include <algorithm>
#include <array>

namespace halvorune::media::capture::mf {
namespace {

using Item = SampleInbox::Item;

// A longer queue would ride out longer delays, but hand out older pictures and hold more of the
// system's samples.
constexpr std::size_t most_waiting = 2;
// Bounds `drain`, so a callback stuck in a driver can't block the reader's destructor for good.
constexpr std::chrono::seconds longest_callback_wait{2};

Item stop_for(HRESULT failure) {
    const std::array device_gone{
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED),
        HRESULT_FROM_WIN32(ERROR_DEVICE_REMOVED), MF_E_VIDEO_RECORDING_DEVICE_INVALIDATED,
        static_cast<HRESULT>(0xC00DA7FD),
    };
    const bool gone = std::ranges::find(device_gone, failure) != device_gone.end();
    return {.result = gone ? ReadResult::gone : ReadResult::failed, .failure = failure};
}

// Nothing while the samples simply go on.
std::optional<Item> event_of(HRESULT status, DWORD flags) {
    // The order decides when several flags are set: failures first, then the end of the stream. A
    // native change outranks an output change, because after the latter alone the samples go on.
    if (FAILED(status)) return stop_for(status);
    if ((flags & MF_SOURCE_READERF_ERROR) != 0) return stop_for(E_FAIL);
    if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0) {
        return Item{.result = ReadResult::gone, .failure = MF_E_END_OF_STREAM};
    }
    if ((flags & MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED) != 0) return Item{ReadResult::native_type_changed};
    if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0)
        return Item{ReadResult::output_type_changed};
    return std::nullopt;
}

HRESULT request_sample(IMFSourceReader& reader) {
    // An asynchronous source reader requires the output pointers to be null; the results go to
    // `OnReadSample`.
    return reader.ReadSample(video_stream, 0, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

ComPtr<SampleInbox> SampleInbox::create(std::shared_ptr<Signal> signal) {
    // The count starts at 1, and `adopt` takes over that reference.
    return ComPtr<SampleInbox>::adopt(new SampleInbox(std::move(signal)));
}

HRESULT SampleInbox::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMFSourceReaderCallback) return E_NOINTERFACE;
    *object = static_cast<IMFSourceReaderCallback*>(this);
    AddRef();
    return S_OK;
}

ULONG SampleInbox::Release() {
    // The result of the decrement is kept, for once it is done another thread may delete the
    // object.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT SampleInbox::request_from(IMFSourceReader& reader) {
    {
        const std::lock_guard lock(signal_->mutex);
        reader_ = &reader;
    }
    return request_sample(reader);
}

HRESULT SampleInbox::OnReadSample(HRESULT status, DWORD /*stream*/, DWORD flags, LONGLONG /*time*/,
                                  IMFSample* sample) {
    ComPtr<IMFSample> overtaken;
    ComPtr<IMFSourceReader> reader;  // A reference of our own, for `drain` may give up waiting for us.
    {
        const std::lock_guard lock(signal_->mutex);
        // Tested under the same lock that raises `in_callback_`, so `drain` either sees this
        // callback or the callback sees `closing_`.
        if (closing_) return S_OK;
        ++in_callback_;
        if (std::optional<Item> event = event_of(status, flags)) {
            const bool type_changed = event->result == ReadResult::native_type_changed ||
                                      event->result == ReadResult::output_type_changed;
            // This sample already has the new layout, so it is kept apart from the older ones.
            // With A queued, `take` gives A, then the event, then this one.
            if (type_changed && sample) after_event_ = ComPtr(sample);
            event_ = std::move(event);
        } else {
            if (sample) overtaken = store(*sample);
            // Left null after an event, so no further request is made until `request_from` is
            // called again.
            reader = ComPtr(reader_);
        }
    }
    signal_->cv.notify_all();
    overtaken.reset();

    const HRESULT next_request = reader ? request_sample(*reader) : S_OK;
    // Let go before the count falls: once `drain` sees zero the owner releases the source reader,
    // whose last reference shouldn't be left to its own callback.
    reader.reset();
    leave_callback(next_request);
    return S_OK;
}

// Gives the oldest sample when it had to make way.
ComPtr<IMFSample> SampleInbox::store(IMFSample& sample) {
    samples_.emplace_back(&sample);
    if (samples_.size() <= most_waiting) return {};
    // With A and B waiting, C pushes A out: B and C stay, and the count grows by one.
    ++lost_;
    ComPtr<IMFSample> oldest = std::move(samples_.front());
    samples_.pop_front();
    return oldest;
}

void SampleInbox::leave_callback(HRESULT next_request) {
    {
        const std::lock_guard lock(signal_->mutex);
        // A refused request brings no callback, so without this event the reader's thread would
        // only ever time out. An earlier event is kept.
        if (FAILED(next_request) && !event_) event_ = stop_for(next_request);
        --in_callback_;
    }
    signal_->cv.notify_all();
}

Item SampleInbox::take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(signal_->mutex);
    signal_->cv.wait_for(lock, timeout, [this] { return signal_->wake || !samples_.empty() || event_; });
    // Clearing the flag here makes one wake end one wait.
    if (std::exchange(signal_->wake, false)) return {ReadResult::woken};
    if (samples_.empty()) {
        if (after_event_) samples_.push_back(std::move(after_event_));
        return std::exchange(event_, std::nullopt).value_or(Item{ReadResult::timed_out});
    }

    Item oldest{ReadResult::sample, std::move(samples_.front())};
    samples_.pop_front();
    return oldest;
}

void SampleInbox::close() {
    const std::lock_guard lock(signal_->mutex);
    closing_ = true;
}

void SampleInbox::drain() {
    std::deque<ComPtr<IMFSample>> unread;  // Released after the lock.
    std::unique_lock lock(signal_->mutex);
    signal_->cv.wait_for(lock, longest_callback_wait, [this] { return in_callback_ == 0; });
    reader_ = nullptr;
    unread.swap(samples_);
    unread.push_back(std::move(after_event_));
}

}  // namespace halvorune::media::capture::mf
