// A sample whose bytes can be read in place for as long as this lives.
#pragma once

#include "media/capture/mf/media_types.h"
#include "media/capture/mf/reader.h"

namespace halvorune::media::capture::mf {

class LockedSample {
public:
    LockedSample(ComPtr<IMFSample> sample, const ReaderMode& layout);
    LockedSample(const LockedSample&) = delete;
    LockedSample& operator=(const LockedSample&) = delete;
    ~LockedSample();

    const SampleView& view() const { return view_; }

private:
    void read_attributes();
    bool lock_sized_rows(IMFMediaBuffer& buffer);
    bool lock_rows(IMFMediaBuffer& buffer, std::uint64_t picture_rows);
    void lock_bytes(IMFMediaBuffer& buffer, std::int32_t stride);

    ComPtr<IMFSample> sample_;
    ComPtr<IMF2DBuffer> locked_rows_;
    ComPtr<IMFMediaBuffer> locked_bytes_;
    SampleView view_;
};

}  // namespace halvorune::media::capture::mf
