// Owns one reference to a COM object.
#pragma once

#include <utility>

#include "platform/com.h"

namespace halvorune::platform {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes a reference of its own.
    explicit ComPtr(T* object) : object_(object) {
        if (object_) object_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(other.detach()) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes over the caller's reference.
    static ComPtr adopt(T* object) {
        ComPtr owner;
        owner.object_ = object;
        return owner;
    }

    // Empty when the object has no such interface.
    static ComPtr query(IUnknown& object, const IID& iid) {
        void* found = nullptr;
        return SUCCEEDED(object.QueryInterface(iid, &found)) ? adopt(static_cast<T*>(found)) : ComPtr();
    }

    void reset() {
        if (T* object = detach()) object->Release();
    }
    // Gives the reference to the caller.
    T* detach() { return std::exchange(object_, nullptr); }
    // For an out parameter.
    T** put() {
        reset();
        return &object_;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace halvorune::platform
