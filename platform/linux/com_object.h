// The base of the layer's own COM objects.
#pragma once

#include <atomic>

#include "platform/com_ptr.h"

namespace halvorune::platform {

// Objects of the layer that are alive, by which tests find a reference that was never released.
inline constinit std::atomic<int> live_com_objects = 0;
// Of the multithreaded apartment, which on Windows lets a thread use COM without joining it itself.
inline constinit std::atomic<int> apartment_usages = 0;

template <typename... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) final {
        if (!object) return E_POINTER;
        *object = find_interface(iid);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG AddRef() final { return ++references_; }

    ULONG Release() final {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() { ++live_com_objects; }
    ~ComObject() override { --live_com_objects; }

    // For the objects that are asked for a second interface.
    virtual void* find_interface(const IID& /*iid*/) { return nullptr; }

private:
    std::atomic<ULONG> references_ = 1;
};

template <typename T, typename... Arguments>
ComPtr<T> make_com(Arguments&&... arguments) {
    return ComPtr<T>::adopt(new T(std::forward<Arguments>(arguments)...));
}

}  // namespace halvorune::platform
