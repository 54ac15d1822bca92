#pragma once

#include "com_object.h"
#include "unimplemented.h"

namespace standin {

// The arguments of the controller's AcceleratorKeyPressed event for one key message
// of the view window. The handler's answers are read back once it returns: Handled
// keeps the key from the browser and the page; IsBrowserAcceleratorKeyEnabled starts
// as the settings' AreBrowserAcceleratorKeysEnabled and decides, for this key only,
// whether the browser acts on it.
class AcceleratorKeyArgs final
    : public ComObject<Unimplemented_ICoreWebView2AcceleratorKeyPressedEventArgs2> {
public:
    AcceleratorKeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtual_key, LPARAM lparam, bool browser_keys)
        : m_kind(kind)
        , m_virtual_key(virtual_key)
        , m_lparam(lparam)
        , m_browser_key_enabled(browser_keys)
    {
    }

    bool handled() const { return m_handled; }
    bool browser_key_enabled() const { return m_browser_key_enabled; }

    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override
    {
        if (!kind)
            return E_POINTER;
        *kind = m_kind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* virtual_key) override
    {
        if (!virtual_key)
            return E_POINTER;
        *virtual_key = m_virtual_key;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override
    {
        if (!lparam)
            return E_POINTER;
        *lparam = static_cast<INT>(m_lparam);
        return S_OK;
    }
    // The fields of the message's LPARAM, as the documentation lays them out.
    HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override
    {
        if (!status)
            return E_POINTER;
        auto const bits = static_cast<UINT32>(m_lparam);
        status->RepeatCount = bits & 0xFFFF;
        status->ScanCode = (bits >> 16) & 0xFF;
        status->IsExtendedKey = (bits >> 24) & 1;
        status->IsMenuKeyDown = (bits >> 29) & 1;
        status->WasKeyDown = (bits >> 30) & 1;
        status->IsKeyReleased = (bits >> 31) & 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override
    {
        if (!handled)
            return E_POINTER;
        *handled = m_handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override
    {
        m_handled = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* enabled) override
    {
        if (!enabled)
            return E_POINTER;
        *enabled = m_browser_key_enabled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL enabled) override
    {
        m_browser_key_enabled = enabled;
        return S_OK;
    }

private:
    COREWEBVIEW2_KEY_EVENT_KIND m_kind;
    UINT m_virtual_key;
    LPARAM m_lparam;
    bool m_handled { false };
    bool m_browser_key_enabled;
};

}
