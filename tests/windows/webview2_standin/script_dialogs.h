#pragma once

#include "devtools.h"

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>

namespace standin {

// The page's alert, confirm, prompt and beforeunload dialogs (ScriptDialogOpening) over
// the page's javascriptDialogOpening: the program's handlers answer, perhaps deferred,
// and the answer goes to the browser. With the runtime's default dialogs on there is no
// event: the runtime would show its own dialog, which the stand-in does not model.
class ScriptDialogs {
public:
    // `default_dialogs_enabled` reads the web view's AreDefaultScriptDialogsEnabled at
    // each dialog.
    ScriptDialogs(std::shared_ptr<DevTools>, std::string session, ICoreWebView2* sender,
        std::function<bool()> default_dialogs_enabled);
    ScriptDialogs(ScriptDialogs const&) = delete;
    ScriptDialogs& operator=(ScriptDialogs const&) = delete;
    ~ScriptDialogs();

    HRESULT add_script_dialog_opening(ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*);
    HRESULT remove_script_dialog_opening(EventRegistrationToken);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
