#pragma once

#include "com_object.h"
#include "devtools.h"
#include "unimplemented.h"

#include <memory>
#include <string>

namespace standin {

// The web view's settings: every put_* is kept and read back by its get_*, with the
// runtime's defaults. The few that change what the page sees act at once through the
// protocol (the user agent, scripts on or off); the others are read by the parts of the
// stand-in that model them (web messages, script dialogs, the view window's keys).
class Settings final : public ComObject<Unimplemented_ICoreWebView2Settings9> {
public:
    // `default_user_agent` is only what get_UserAgent returns until put_UserAgent is called; the
    // constructor sends nothing to the browser.
    Settings(std::shared_ptr<DevTools>, std::string session, std::string default_user_agent);

    // Plain reads that skip COM and its HRESULTs, for the view window's keys, web messages and
    // script dialogs.
    bool web_messages_enabled() const { return m_web_messages; }
    bool default_script_dialogs_enabled() const { return m_default_script_dialogs; }
    bool zoom_control_enabled() const { return m_zoom_control; }
    bool dev_tools_enabled() const { return m_dev_tools; }
    bool browser_accelerator_keys_enabled() const { return m_browser_accelerator_keys; }

// Each use defines a get_/put_ pair: the getter answers a null out pointer with E_POINTER, and the
// putter folds any nonzero BOOL to true, so a put of 2 reads back as TRUE (1).
#define STANDIN_SETTING(Name, member)                                                                        \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override                                               \
    {                                                                                                        \
        if (!value)                                                                                          \
            return E_POINTER;                                                                                \
        *value = member;                                                                                     \
        return S_OK;                                                                                         \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override                                                \
    {                                                                                                        \
        member = value != FALSE;                                                                             \
        return S_OK;                                                                                         \
    }
    STANDIN_SETTING(IsWebMessageEnabled, m_web_messages)
    STANDIN_SETTING(AreDefaultScriptDialogsEnabled, m_default_script_dialogs)
    STANDIN_SETTING(IsStatusBarEnabled, m_status_bar)
    STANDIN_SETTING(AreDevToolsEnabled, m_dev_tools)
    STANDIN_SETTING(AreDefaultContextMenusEnabled, m_default_context_menus)
    STANDIN_SETTING(AreHostObjectsAllowed, m_host_objects)
    STANDIN_SETTING(IsZoomControlEnabled, m_zoom_control)
    STANDIN_SETTING(IsBuiltInErrorPageEnabled, m_built_in_error_page)
    STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled, m_browser_accelerator_keys)
    STANDIN_SETTING(IsPasswordAutosaveEnabled, m_password_autosave)
    STANDIN_SETTING(IsGeneralAutofillEnabled, m_general_autofill)
    STANDIN_SETTING(IsPinchZoomEnabled, m_pinch_zoom)
    STANDIN_SETTING(IsSwipeNavigationEnabled, m_swipe_navigation)
    STANDIN_SETTING(IsReputationCheckingRequired, m_reputation_checking)
    STANDIN_SETTING(IsNonClientRegionSupportEnabled, m_non_client_region)
#undef STANDIN_SETTING

    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override;
    // The flag is sent inverted: putting FALSE sends Emulation.setScriptExecutionDisabled with
    // value true.
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
    // A null text gives E_INVALIDARG and leaves the agent as it was; the UTF-8 form kept here is
    // what get_UserAgent converts back.
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) override;
    // Only stored and read back; no protocol call acts on it.
    HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) override;

private:
    // Every Emulation call goes out on this connection and targets m_session, so the page of that
    // session alone is affected.
    std::shared_ptr<DevTools> m_devtools;
    std::string m_session;
    // Starts as the default agent and follows each accepted put_UserAgent.
    std::string m_user_agent;
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS m_hidden_pdf_toolbar_items { COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE };
    bool m_script { true };
    bool m_web_messages { true };
    bool m_default_script_dialogs { true };
    bool m_status_bar { true };
    bool m_dev_tools { true };
    bool m_default_context_menus { true };
    bool m_host_objects { true };
    bool m_zoom_control { true };
    bool m_built_in_error_page { true };
    bool m_browser_accelerator_keys { true };
    bool m_password_autosave { false };
    bool m_general_autofill { true };
    bool m_pinch_zoom { true };
    bool m_swipe_navigation { true };
    bool m_reputation_checking { true };
    bool m_non_client_region { false };
};

}
