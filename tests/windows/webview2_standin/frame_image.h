#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace standin {

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// One frame of the page's screencast: the image the browser sent (PNG or JPEG, in
// base64) decoded by the Windows Imaging Component into a top-down 32-bit BGRA DIB
// section that a window's WM_PAINT draws with BitBlt.
class FrameImage {
public:
    // The decoded frame, or nullptr and `error` saying what could not be read. Call it
    // on a thread that has joined COM (the program's UI thread has).
    static std::unique_ptr<FrameImage> decode(std::string_view base64, std::string& error);

    HBITMAP bitmap() const { return m_bitmap.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    FrameImage(BitmapHandle bitmap, int width, int height)
        : m_bitmap(std::move(bitmap))
        , m_width(width)
        , m_height(height)
    {
    }

    BitmapHandle m_bitmap;
    int m_width;
    int m_height;
};

}
