#pragma once

#include "core/config/app_config.h"
#include "core/config/app_config_check.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// A finding placed in the document's text; line and column count from 1, the
// column in bytes.
struct DocumentFinding {
    Severity severity;
    std::string message;
    std::size_t line;
    std::size_t column;

    bool operator==(DocumentFinding const&) const = default;
};

struct DocumentCheck {
    std::optional<QuarnConfig> config; // when the document parses
    std::vector<DocumentFinding> findings; // in the order of the text

    bool passes() const;
};

// Checks an app config document as start-up would read it: the reader's error, or
// the findings of check_app_config, each at the value it concerns. Also warns about
// unknown keys in window entries that are one or two edits away from a known key,
// as those are skipped silently (and, when they stand for a required key, explain
// the missing-field error).
DocumentCheck check_app_config_document(std::string_view text);

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn one
// text into the other.
std::size_t edit_distance(std::string_view, std::string_view);

}
