/*
 * Builds the desktop notification for a start that failed, and escapes text for notification
 * bodies that a service reads as markup. When standard error is a terminal, no notification is
 * built. Otherwise the product name serves as the app name and heads a fixed summary.
 */
#include "core/start_failure_notice.h"

namespace quarn {

std::optional<DesktopNotification> start_failure_notification(
    std::string_view product_name, std::string_view message, StandardError standard_error)
{
    if (standard_error == StandardError::Terminal)
        return std::nullopt;
    return DesktopNotification {
        .app_name = std::string(product_name),
        .icon = "dialog-error",
        .summary = std::string(product_name) + " could not start",
        .body = std::string(message),
    };
}

std::string notification_body(std::string_view text, BodyMarkup markup)
{
    if (markup == BodyMarkup::Plain)
        return std::string(text);
    std::string body;
    body.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // Only these three characters are replaced, byte by byte, so multibyte UTF-8 passes
        // unchanged; for example, "a<b" becomes "a&lt;b".
        case '&':
            body += "&amp;";
            break;
        case '<':
            body += "&lt;";
            break;
        case '>':
            body += "&gt;";
            break;
        default:
            body += c;
        }
    }
    return body;
}

}
