#include "settings.h"

#include "text.h"

namespace standin {

Settings::Settings(std::shared_ptr<DevTools> devtools, std::string session, std::string default_user_agent)
    : m_devtools(std::move(devtools))
    , m_session(std::move(session))
    , m_user_agent(std::move(default_user_agent))
{
}

HRESULT Settings::get_IsScriptEnabled(BOOL* value)
{
    if (!value)
        return E_POINTER;
    *value = m_script;
    return S_OK;
}

HRESULT Settings::put_IsScriptEnabled(BOOL value)
{
    m_script = value != FALSE;
    m_devtools->call("Emulation.setScriptExecutionDisabled", { { "value", !m_script } }, m_session);
    return S_OK;
}

HRESULT Settings::get_UserAgent(LPWSTR* value)
{
    return co_text(m_user_agent, value);
}

// The override reaches the page's requests and navigator.userAgent alike; the calls
// of one session run in order, so a user agent set before Navigate is on the first
// request already.
HRESULT Settings::put_UserAgent(LPCWSTR value)
{
    if (!value)
        return E_INVALIDARG;
    m_user_agent = to_utf8(value);
    m_devtools->call("Emulation.setUserAgentOverride", { { "userAgent", m_user_agent } }, m_session);
    return S_OK;
}

HRESULT Settings::get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value)
{
    if (!value)
        return E_POINTER;
    *value = m_hidden_pdf_toolbar_items;
    return S_OK;
}

HRESULT Settings::put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value)
{
    m_hidden_pdf_toolbar_items = value;
    return S_OK;
}

}
