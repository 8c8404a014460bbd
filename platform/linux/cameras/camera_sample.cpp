#include "platform/linux/cameras/camera_sample.h"

#include <cassert>
#include <cstdlib>

#include "platform/linux/cameras/attributes.h"

namespace halvorune::platform {
namespace {

class CameraBuffer final : public ComObject<IMFMediaBuffer, IMF2DBuffer2> {
public:
    CameraBuffer(CameraPicture picture, const GUID& subtype)
        : picture_(std::move(picture)), subtype_(subtype) {}
    ~CameraBuffer() override { assert(locks_ == 0 && locks_2d_ == 0); }

    HRESULT Lock(BYTE** data, DWORD* capacity, DWORD* length) override {
        ++locks_;
        *data = picture_.bytes.data();
        if (capacity) *capacity = size();
        if (length) *length = size();
        return S_OK;
    }

    HRESULT Lock2D(BYTE** first_row, LONG* pitch) override {
        ++locks_2d_;
        *first_row = picture_.bytes.data();
        *pitch = picture_.pitch;
        return S_OK;
    }

    HRESULT Lock2DSize(MF2DBuffer_LockFlags /*flags*/, BYTE** first_row, LONG* pitch, BYTE** start,
                       DWORD* length) override {
        *start = picture_.bytes.data();
        *length = size();
        return Lock2D(first_row, pitch);
    }

    HRESULT Unlock() override { return locks_-- > 0 ? S_OK : MF_E_INVALIDREQUEST; }
    HRESULT Unlock2D() override { return locks_2d_-- > 0 ? S_OK : MF_E_INVALIDREQUEST; }

    // As on Windows: the length of the picture with its rows packed, which a padded buffer exceeds.
    HRESULT GetContiguousLength(DWORD* length) override {
        const int pitch = std::abs(picture_.pitch);
        *length = pitch == 0 ? size() : static_cast<DWORD>(size() / pitch * picture_.row_bytes);
        return S_OK;
    }

private:
    void* find_interface(const IID& iid) override {
        if (iid == IID_IMF2DBuffer2 && subtype_ == MFVideoFormat_NV12)
            return static_cast<IMF2DBuffer2*>(this);
        if (iid == IID_IMF2DBuffer && subtype_ != MFVideoFormat_MJPG) return static_cast<IMF2DBuffer*>(this);
        return nullptr;
    }

    DWORD size() const { return static_cast<DWORD>(picture_.bytes.size()); }

    CameraPicture picture_;
    GUID subtype_;
    int locks_ = 0;
    int locks_2d_ = 0;
};

class CameraSample final : public Attributes<IMFSample> {
public:
    CameraSample(ComPtr<CameraBuffer> buffer, LONGLONG time) : buffer_(std::move(buffer)), time_(time) {}

    HRESULT GetSampleTime(LONGLONG* time) override {
        *time = time_;
        return S_OK;
    }

    HRESULT GetBufferCount(DWORD* count) override {
        *count = 1;
        return S_OK;
    }

    HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
        return index == 0 ? ConvertToContiguousBuffer(buffer) : E_INVALIDARG;
    }

    HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override {
        *buffer = ComPtr(buffer_).detach();
        return S_OK;
    }

private:
    ComPtr<CameraBuffer> buffer_;
    LONGLONG time_;
};

}  // namespace

ComPtr<IMFSample> make_camera_sample(CameraPicture picture, const GUID& subtype, LONGLONG time) {
    return ComPtr<IMFSample>::adopt(
        new CameraSample(make_com<CameraBuffer>(std::move(picture), subtype), time));
}

}  // namespace halvorune::platform
