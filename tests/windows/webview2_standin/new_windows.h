#pragma once

#include "devtools.h"

#include <WebView2.h>

#include <memory>
#include <string>

namespace standin {

// The page's requests for a new window (NewWindowRequested): window.open and _blank
// links (the page's windowOpen), and links the user opens in a new window, such as
// with Shift+click (a navigation the page asks for in a new window). The browser opens
// a target of its own for each; the program's handlers decide, perhaps deferred: a
// handled request's target is closed, and one left unhandled stays open, where the
// runtime would show its own pop-up window.
class NewWindows {
public:
    NewWindows(std::shared_ptr<DevTools>, std::string session, ICoreWebView2* sender);
    NewWindows(NewWindows const&) = delete;
    NewWindows& operator=(NewWindows const&) = delete;
    ~NewWindows();

    HRESULT add_new_window_requested(ICoreWebView2NewWindowRequestedEventHandler*, EventRegistrationToken*);
    HRESULT remove_new_window_requested(EventRegistrationToken);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
