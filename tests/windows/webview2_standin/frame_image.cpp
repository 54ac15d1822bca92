/*
 * Turns one base64 screencast frame into a drawable bitmap: CryptStringToBinaryA gives the bytes,
 * WIC reads them from memory as an image, its size is checked, and then it is converted to 32-bit
 * BGRA and copied straight into a top-down DIB section. Every failure returns nullptr and fills
 * `error`, with the HRESULT in hex where a call gave one.
 */
#include "frame_image.h"

#include <wincodec.h>
#include <wincrypt.h>
#include <wrl/client.h>

#include <limits>
#include <vector>

namespace standin {

namespace {

using Microsoft::WRL::ComPtr;

// For E_FAIL this gives "what (0x80004005)"; 16 bytes hold "0x", eight hex digits and the
// terminator.
std::string failure(char const* what, HRESULT result)
{
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(what) + " (" + code + ")";
}

// Two calls: the first measures the decoded size and the second fills the buffer; the length must
// fit a DWORD because the API takes one.
bool from_base64(std::string_view text, std::vector<BYTE>& bytes)
{
    if (text.size() > std::numeric_limits<DWORD>::max())
        return false;
    DWORD size = 0;
    auto const length = static_cast<DWORD>(text.size());
    if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr))
        return false;
    bytes.resize(size);
    return CryptStringToBinaryA(
               text.data(), length, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr)
        && size == bytes.size();
}

}

std::unique_ptr<FrameImage> FrameImage::decode(std::string_view base64, std::string& error)
{
    std::vector<BYTE> bytes;
    if (base64.empty() || !from_base64(base64, bytes) || bytes.empty()) {
        error = "the screencast frame is not base64";
        return nullptr;
    }
    ComPtr<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(
        CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.GetAddressOf()));
    if (FAILED(result)) {
        error = failure("no imaging component", result);
        return nullptr;
    }
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    result = factory->CreateStream(stream.GetAddressOf());
    if (SUCCEEDED(result))
        result = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (SUCCEEDED(result))
        result = factory->CreateDecoderFromStream(
            stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf());
    if (SUCCEEDED(result))
        result = decoder->GetFrame(0, frame.GetAddressOf());
    UINT width = 0;
    UINT height = 0;
    if (SUCCEEDED(result))
        result = frame->GetSize(&width, &height);
    if (FAILED(result)) {
        error = failure("the screencast frame is not a readable image", result);
        return nullptr;
    }
    // A page's frame is at most the view's size; a larger one is not a frame.
    constexpr UINT largest = 16384;
    // The cap also bounds the copy below: 16384 × 4 × 16384 = 1,073,741,824 bytes, which fits a
    // UINT.
    if (width == 0 || height == 0 || width > largest || height > largest) {
        error = "the screencast frame has no usable size";
        return nullptr;
    }

    ComPtr<IWICFormatConverter> converter;
    result = factory->CreateFormatConverter(converter.GetAddressOf());
    if (SUCCEEDED(result))
        result = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
            nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(result)) {
        error = failure("the screencast frame cannot be converted", result);
        return nullptr;
    }

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height); // top-down, as WIC gives the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    // The DIB's pixel memory belongs to the bitmap and goes with DeleteObject when BitmapHandle
    // drops it, as on the error return below.
    BitmapHandle bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!bitmap) {
        error = "cannot make the frame's bitmap";
        return nullptr;
    }
    // At four bytes a pixel a row needs no padding to a DWORD, so WIC's rows and the DIB's match:
    // 800 × 600 gives rows of 3200 bytes and 1,920,000 bytes in all.
    UINT const stride = width * 4;
    result = converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(pixels));
    if (FAILED(result)) {
        error = failure("the screencast frame cannot be copied", result);
        return nullptr;
    }
    return std::unique_ptr<FrameImage>(
        new FrameImage(std::move(bitmap), static_cast<int>(width), static_cast<int>(height)));
}

}
