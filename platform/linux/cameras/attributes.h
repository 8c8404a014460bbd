// The attribute store behind every Media Foundation object of the layer. It has no lock: one thread fills a
// store before any other sees it.
#pragma once

#include <map>
#include <string>
#include <variant>

#include "platform/linux/com_object.h"
#include "platform/media_foundation.h"

namespace halvorune::platform {

template <typename Interface>
class Attributes : public ComObject<Interface> {
public:
    HRESULT GetUINT32(const GUID& key, UINT32* value) final { return get(key, *value); }
    HRESULT GetUINT64(const GUID& key, UINT64* value) final { return get(key, *value); }
    HRESULT GetGUID(const GUID& key, GUID* value) final { return get(key, *value); }

    HRESULT GetAllocatedString(const GUID& key, WCHAR** text, UINT32* length) final {
        std::u16string value;
        if (const HRESULT result = get(key, value); FAILED(result)) return result;
        *text = static_cast<WCHAR*>(CoTaskMemAlloc((value.size() + 1) * sizeof(WCHAR)));
        if (!*text) return E_FAIL;
        *length = static_cast<UINT32>(value.copy(*text, value.size()));
        (*text)[*length] = 0;
        return S_OK;
    }

    HRESULT GetUnknown(const GUID& key, const IID& iid, void** object) final {
        ComPtr<IUnknown> value;
        const HRESULT result = get(key, value);
        return FAILED(result) ? result : value->QueryInterface(iid, object);
    }

    HRESULT SetUINT32(const GUID& key, UINT32 value) final { return set(key, value); }
    HRESULT SetUINT64(const GUID& key, UINT64 value) final { return set(key, value); }
    HRESULT SetGUID(const GUID& key, const GUID& value) final { return set(key, value); }
    HRESULT SetString(const GUID& key, const WCHAR* text) final { return set(key, std::u16string(text)); }
    HRESULT SetUnknown(const GUID& key, IUnknown* object) final { return set(key, ComPtr(object)); }

private:
    using Value = std::variant<UINT32, UINT64, GUID, std::u16string, ComPtr<IUnknown>>;

    template <typename T>
    HRESULT get(const GUID& key, T& value) const {
        const auto found = values_.find(key.Data1);
        const T* held = found == values_.end() ? nullptr : std::get_if<T>(&found->second);
        if (!held) return MF_E_ATTRIBUTENOTFOUND;
        value = *held;
        return S_OK;
    }

    HRESULT set(const GUID& key, Value value) {
        values_.insert_or_assign(key.Data1, std::move(value));
        return S_OK;
    }

    std::map<std::uint32_t, Value> values_;
};

}  // namespace halvorune::platform
