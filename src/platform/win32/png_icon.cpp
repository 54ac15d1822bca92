/*
 * Turns PNG bytes into an icon with an alpha channel through the Windows Imaging Component, and
 * also supplies the executable's own icon. icon_from_png threads one HRESULT through a chain of
 * COM calls (factory, memory stream, decoder, first frame, scaler, converter), so the first
 * failure skips the rest and chooses the error text. The pixels land in a top-down 32-bit DIB
 * section, which becomes the icon together with an all-zero mask. ComPtr and BitmapHandle release
 * every intermediate on each return.
 */
#include "platform/win32/png_icon.h"

#include "platform/win32/system_error.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <limits>
#include <vector>

namespace quarn::win32 {

namespace {

using Microsoft::WRL::ComPtr;

// COM for the calling thread while the object lives, unless the thread has it already.
class ComScope {
public:
    // The HRESULT is kept so that only a successful start, including S_FALSE when the thread
    // already had this apartment, is balanced by CoUninitialize; RPC_E_CHANGED_MODE, on a
    // multithreaded thread, is not undone.
    ComScope()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))
    {
    }
    ComScope(ComScope const&) = delete;
    ComScope& operator=(ComScope const&) = delete;
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }

private:
    HRESULT m_result;
};

// Gives errors such as "the tray image is not a readable image (…)", with the HRESULT passed as a
// DWORD to the system's message lookup.
std::string failure(char const* what, HRESULT result)
{
    return std::string("the tray image ") + what + " (" + system_message(static_cast<DWORD>(result)) + ")";
}

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

}

Result<IconHandle> icon_from_png(std::string_view png, int size)
{
    // The upper bound guards the narrowing to DWORD for InitializeFromMemory below.
    if (png.empty() || png.size() > std::numeric_limits<DWORD>::max())
        return fail("the tray image is empty or too large");
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(
        CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.GetAddressOf()));
    if (FAILED(result))
        return fail(failure("cannot be decoded: no imaging component", result));

    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    result = factory->CreateStream(stream.GetAddressOf());
    if (SUCCEEDED(result))
        result = stream->InitializeFromMemory(
            reinterpret_cast<BYTE*>(const_cast<char*>(png.data())), static_cast<DWORD>(png.size()));
    if (SUCCEEDED(result))
        result = factory->CreateDecoderFromStream(
            stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf());
    if (SUCCEEDED(result))
        result = decoder->GetFrame(0, frame.GetAddressOf());
    if (FAILED(result))
        return fail(failure("is not a readable image", result));

    // Scaled to the icon's size, then converted to the 32-bit BGRA with straight
    // alpha that an icon's colour bitmap holds.
    ComPtr<IWICBitmapScaler> scaler;
    ComPtr<IWICFormatConverter> converter;
    auto const side = static_cast<UINT>(size);
    result = factory->CreateBitmapScaler(scaler.GetAddressOf());
    if (SUCCEEDED(result))
        result = scaler->Initialize(frame.Get(), side, side, WICBitmapInterpolationModeFant);
    if (SUCCEEDED(result))
        result = factory->CreateFormatConverter(converter.GetAddressOf());
    if (SUCCEEDED(result))
        result = converter->Initialize(scaler.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
            nullptr, 0.0, WICBitmapPaletteTypeCustom);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size; // top-down, as WIC gives the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    BitmapHandle colour;
    if (SUCCEEDED(result)) {
        colour.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
        if (!colour)
            return fail("cannot make the tray icon's bitmap: " + system_message(GetLastError()));
        // Each row is side pixels of four bytes with no padding, so a 32-pixel icon has a 128-byte
        // stride and a 4096-byte buffer, which matches the DIB's rows exactly.
        UINT const stride = side * 4;
        result = converter->CopyPixels(nullptr, stride, stride * side, static_cast<BYTE*>(pixels));
    }
    if (FAILED(result))
        return fail(failure("cannot be converted", result));

    // The mask is all zeros: the colour bitmap's alpha says what shows. (Rows of a
    // monochrome bitmap are padded to 16 bits.)
    std::vector<BYTE> const mask_bits(static_cast<std::size_t>((size + 15) / 16 * 2 * size), 0);
    // For size 20 the mask has (20 + 15) / 16 * 2 = 4 bytes a row, 80 bytes in all.
    BitmapHandle mask(CreateBitmap(size, size, 1, 1, mask_bits.data()));
    ICONINFO icon_info {};
    icon_info.fIcon = TRUE;
    icon_info.hbmMask = mask.get();
    icon_info.hbmColor = colour.get();
    // CreateIconIndirect copies both bitmaps, so mask and colour are deleted on return while the
    // icon lives on; a null mask skips creation and falls into the error below.
    IconHandle icon(mask ? CreateIconIndirect(&icon_info) : nullptr);
    if (!icon)
        return fail("cannot make the tray icon: " + system_message(GetLastError()));
    return icon;
}

IconHandle program_icon(int size)
{
    // The resource's first icon group has the id 1.
    if (auto* icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0)))
        return IconHandle(icon);
    // LoadImageW without LR_SHARED gives an icon the caller destroys; the system's shared icon
    // must not be destroyed, so IconHandle gets a copy.
    return IconHandle(CopyIcon(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION))));
}

}
