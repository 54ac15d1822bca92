#pragma once

#include "core/config/accelerator.h"
#include "core/result.h"
#include "platform/win32/hidden_window.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace quarn::win32 {

// A key combination as RegisterHotKey takes it: MOD_* bits and a virtual-key code.
struct HotKeyCode {
    UINT modifiers { 0 };
    UINT key { 0 };
    bool operator==(HotKeyCode const&) const = default;
};

// The combination of an accelerator. Character keys are those of the US layout's
// keys (the punctuation keys are the VK_OEM_* codes); MOD_NOREPEAT is not included.
HotKeyCode hot_key_code(Accelerator const&);

// A system-wide key combination, registered with RegisterHotKey on a hidden window
// of its own and without auto-repeat: holding the keys down counts as one press.
// The registration ends with the object.
class HotKey {
public:
    // Fails with the system's cause when the combination cannot be registered, most
    // often because another program holds it already.
    static Result<std::unique_ptr<HotKey>> create(Accelerator const&, std::function<void()> on_press);
    HotKey(HotKey const&) = delete;
    HotKey& operator=(HotKey const&) = delete;
    ~HotKey();

private:
    explicit HotKey(std::function<void()> on_press);

    std::function<void()> m_on_press;
    std::unique_ptr<HiddenWindow> m_window;
    bool m_registered { false };
};

}
