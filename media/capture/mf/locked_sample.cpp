/*
 * Locks a sample's picture in memory and describes it in a view, trying the locks that keep the
 * rows in place first. The constructor reads the attributes and takes at most one lock, and the
 * destructor releases it. When no lock succeeds the view has no data, so users must check it
 * before reading.
 */
#include "media/capture/mf/locked_sample.h"

#include <algorithm>

namespace halvorune::media::capture::mf {
namespace {

// A lone buffer is used as it is; several are first merged into one by the system.
ComPtr<IMFMediaBuffer> only_buffer_of(IMFSample& sample) {
    DWORD count = 0;
    ComPtr<IMFMediaBuffer> buffer;
    const bool single = SUCCEEDED(sample.GetBufferCount(&count)) && count == 1;
    const HRESULT result =
        single ? sample.GetBufferByIndex(0, buffer.put()) : sample.ConvertToContiguousBuffer(buffer.put());
    return SUCCEEDED(result) ? buffer : ComPtr<IMFMediaBuffer>();
}

}  // namespace

// A plain lock comes last, because on a padded picture it makes the system copy the rows together.
LockedSample::LockedSample(ComPtr<IMFSample> sample, const ReaderMode& layout) : sample_(std::move(sample)) {
    read_attributes();
    const ComPtr<IMFMediaBuffer> buffer = only_buffer_of(*sample_);
    if (!buffer) return;
    // Compressed pictures have no rows, so MJPG goes straight to the plain lock.
    if (layout.output_format != PixelFormat::mjpg &&
        (lock_sized_rows(*buffer) ||
         lock_rows(*buffer, static_cast<std::uint64_t>(std::max(layout.sample_rows(), 0))))) {
        return;
    }
    lock_bytes(*buffer, layout.stride);
}

// The unlocking runs while the members still hold their references. At most one of the two
// pointers is set.
LockedSample::~LockedSample() {
    if (locked_rows_) locked_rows_->Unlock2D();
    if (locked_bytes_) locked_bytes_->Unlock();
}

void LockedSample::read_attributes() {
    // Each attribute is optional, and one that is missing leaves the view's default.
    if (LONGLONG time = 0; SUCCEEDED(sample_->GetSampleTime(&time))) view_.time = time;
    if (UINT64 time = 0; SUCCEEDED(sample_->GetUINT64(MFSampleExtension_DeviceTimestamp, &time))) {
        view_.device_time = time;
    }
    if (UINT32 flag = 0; SUCCEEDED(sample_->GetUINT32(MFSampleExtension_Discontinuity, &flag))) {
        view_.discontinuity = flag != 0;
    }
}

// Both leave the view empty for a bottom-up picture, whose pitch is negative.
bool LockedSample::lock_sized_rows(IMFMediaBuffer& buffer) {
    const auto rows = ComPtr<IMF2DBuffer2>::query(buffer, IID_IMF2DBuffer2);
    BYTE* first_row = nullptr;
    BYTE* start = nullptr;
    LONG pitch = 0;
    DWORD length = 0;
    if (!rows || FAILED(rows->Lock2DSize(MF2DBuffer_LockFlags_Read, &first_row, &pitch, &start, &length)))
        return false;

    // The newer interface extends the older one, so a single member and a single Unlock2D serve
    // both kinds of lock.
    locked_rows_ = ComPtr<IMF2DBuffer>(rows.get());
    // The first row must lie inside the locked memory. The size then runs from that row to the
    // end: with a length of 1400000 and a first row 4096 bytes in, it is 1395904.
    if (pitch > 0 && first_row >= start && first_row < start + length) {
        view_.data = first_row;
        view_.size = static_cast<std::uint64_t>(start + length - first_row);
        view_.stride = pitch;
    }
    // True even when the view stays empty: the lock is held, so the constructor must not try
    // another, and the destructor has to undo it.
    return true;
}

// The contiguous length leaves out the rows' padding, so the picture spans its pitch times its rows.
bool LockedSample::lock_rows(IMFMediaBuffer& buffer, std::uint64_t picture_rows) {
    const auto rows = ComPtr<IMF2DBuffer>::query(buffer, IID_IMF2DBuffer);
    BYTE* first_row = nullptr;
    LONG pitch = 0;
    if (!rows || FAILED(rows->Lock2D(&first_row, &pitch))) return false;

    locked_rows_ = rows;
    if (pitch > 0) {
        view_.data = first_row;
        // This lock reports no length, hence the product: a pitch of 1344 and 1080 rows give
        // 1451520 bytes.
        view_.size = static_cast<std::uint64_t>(pitch) * picture_rows;
        view_.stride = pitch;
    }
    return true;
}

void LockedSample::lock_bytes(IMFMediaBuffer& buffer, std::int32_t stride) {
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer.Lock(&data, nullptr, &length))) return;
    locked_bytes_ = ComPtr(&buffer);
    view_.data = data;
    view_.size = length;
    // A plain lock tells nothing about rows, so the stride is the one from the reader's layout.
    view_.stride = stride;
}

}  // namespace halvorune::media::capture::mf
