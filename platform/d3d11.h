// What the decoder uses of Direct3D 11: a device, its lock, and texture arrays.
#pragma once

#ifdef _WIN32
#include <d3d11.h>
#else

#include "platform/com.h"

enum DXGI_FORMAT { DXGI_FORMAT_UNKNOWN = 0, DXGI_FORMAT_NV12 = 103, DXGI_FORMAT_P010 = 104 };

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT ArraySize;
    DXGI_FORMAT Format;
};

struct ID3D11Device : IUnknown {};

struct ID3D11Texture2D : IUnknown {
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* description) = 0;
};

inline constexpr IID IID_ID3D10Multithread{2};

// A device's own lock, which guards nothing until protection is switched on.
struct ID3D10Multithread : IUnknown {
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    // Gives the earlier setting.
    virtual BOOL SetMultithreadProtected(BOOL protect) = 0;
};

#endif
