#pragma once

#include "core/config/shell_config.h"
#include "core/result.h"
#include "core/web_address.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Who may use the page bridge and its services in one window: the page that the
// window's main frame last committed, by the rules of check_page_access. The window
// owns one and tells it of every commit; the bridge, the permission requests and the
// upload endpoint all ask it. During a load the web view already reports the next
// address while the old page still runs, so only a commit changes the page.
class PageAccess {
public:
    PageAccess(std::vector<RemoteAccessRule> rules, std::string window_label);

    void committed(std::string address) { m_address = std::move(address); }
    std::string const& address() const { return m_address; }

    // Whether the committed page may use the bridge; the error names its address.
    Result<void> check() const;
    bool allowed() const { return check().ok(); }

    // Whether a request that the document at `sender` made belongs to the committed
    // page: the page may use the bridge and the sender is of its origin. A frame of
    // another site inside the page is refused.
    Result<void> check_sender(std::string_view sender) const;

private:
    std::vector<RemoteAccessRule> m_rules;
    std::string m_label;
    std::string m_address;
};

}
