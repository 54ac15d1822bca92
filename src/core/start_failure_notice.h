#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// What a desktop notification service is asked to show.
struct DesktopNotification {
    std::string app_name;
    std::string icon; // a name of the desktop's icon theme
    std::string summary;
    std::string body; // plain text
};

enum class StandardError { Terminal, Elsewhere };

// A start that stops says why on standard error. Started from a menu or a
// launcher, nobody reads that stream (it goes to a log or nowhere), so the message
// also goes to the desktop as a notification; in a terminal the message is already
// in sight and no notification is sent.
std::optional<DesktopNotification> start_failure_notification(
    std::string_view product_name, std::string_view message, StandardError);

enum class BodyMarkup { Plain, Markup };

// The body text as a notification service that reads markup in bodies would show
// it literally: '&', '<' and '>' escaped. Services without markup take it as it is.
std::string notification_body(std::string_view text, BodyMarkup);

}
