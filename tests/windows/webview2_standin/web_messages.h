#pragma once

#include "com_object.h"
#include "devtools.h"
#include "documents.h"
#include "event_list.h"
#include "unimplemented.h"

#include <deque>
#include <functional>
#include <string>

namespace standin {

// The name of the binding behind chrome.webview.postMessage; the page layer
// (webview_layer.js) takes it off the global object before any page script runs.
inline constexpr char web_message_binding[] = "__webview2StandinPostMessage";

// One message of the top document: its JSON and the address of the document that sent
// it, as the protocol tells it.
class WebMessageArgs final : public ComObject<Unimplemented_ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessageArgs(std::string source, std::string json);
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override;

private:
    std::string m_source;
    std::string m_json;
};

// Web messages both ways between the program and the top document. Page to program:
// Runtime.bindingCalled, whose execution context says which frame sent the message;
// messages of frames are not raised (they are the frame's own event, not modelled),
// and those of a document whose ContentLoading was not raised yet wait for it.
// Program to page: a MessageEvent on window.chrome.webview of the top document.
class WebMessages {
public:
    WebMessages(std::shared_ptr<DevTools>, std::string session, ICoreWebView2* sender, Documents const&,
        std::function<bool()> enabled);

    EventList<ICoreWebView2WebMessageReceivedEventHandler>& received() { return m_received; }
    void on_binding_called(Json const& params);
    // After ContentLoading of a new main-frame document.
    void announced();
    // JSON text: checked here, as the runtime refuses text that is not JSON.
    HRESULT post_json(std::string const& json);
    HRESULT post_string(std::string const& text);

private:
    void raise(std::string const& source, std::string const& json);

    std::shared_ptr<DevTools> m_devtools;
    std::string m_session;
    ICoreWebView2* m_sender;
    Documents const& m_documents;
    std::function<bool()> m_enabled;
    EventList<ICoreWebView2WebMessageReceivedEventHandler> m_received;
    struct Held {
        int context;
        std::string json;
    };
    std::deque<Held> m_held;
};

}
