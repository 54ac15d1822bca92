/*
 * Holds the access rules, window label and last committed address, checking them through
 * check_page_access and comparing origins for senders.
 */
#include "core/bridge/page_access.h"

#include "core/bridge/access_rule.h"

namespace quarn {

PageAccess::PageAccess(std::vector<RemoteAccessRule> rules, std::string window_label)
    : m_rules(std::move(rules))
    , m_label(std::move(window_label))
{
}

Result<void> PageAccess::check() const
{
    return check_page_access(m_rules, m_label, m_address);
}

Result<void> PageAccess::check_sender(std::string_view sender) const
{
    QUARN_TRY_VOID(check());
    auto const page = origin_of(m_address);
    // An address without an origin refuses every sender.
    if (!page || origin_of(sender) != page)
        return fail("Not allowed: the document " + std::string(sender) + " is not the page " + m_address
            + " that may use the page bridge");
    return {};
}

}
