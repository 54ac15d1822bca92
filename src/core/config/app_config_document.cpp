/*
 * Checks an app config text and gives each finding a line and column. A loose pass of the JSON
 * reader maps where the windows list, each entry, each known member's value and each unknown key
 * begin, reading as far as the text allows. The strict parse and check_app_config produce findings
 * by entry index and member. Those are turned into byte offsets through the map, and then into
 * lines and columns. Typo warnings for unknown keys are added last, and all findings are sorted by
 * position.
 */
#include "core/config/app_config_document.h"

#include "core/json/json_reader.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quarn {

namespace {

// Where the parts of a document that findings point at begin, as byte offsets.
struct EntryLayout {
    std::size_t start { 0 };
    // Offset of each known member's value, indexed as window_config_keys; empty when the member is
    // absent or was not reached.
    std::array<std::optional<std::size_t>, window_config_keys.size()> members {};
    // Each unknown key, with the offset of its opening quote in the whole document.
    std::vector<std::pair<std::string, std::size_t>> unknown_keys;
};

struct Layout {
    std::optional<std::size_t> windows;
    std::vector<EntryLayout> entries;
};

// The reader hands out views of the text it reads; where one begins in `text`.
std::size_t offset_in(std::string_view text, std::string_view part)
{
    return static_cast<std::size_t>(part.data() - text.data());
}

bool is_whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// From the end of an object's previous entry (or just after its "{"), the start of
// the next key: past white space and one separator.
std::size_t key_start(std::string_view object, std::size_t from)
{
    while (from < object.size() && is_whitespace(object[from]))
        ++from;
    // Only one comma is skipped: between two members there is at most white space, one comma and
    // white space.
    if (from < object.size() && object[from] == ',')
        ++from;
    while (from < object.size() && is_whitespace(object[from]))
        ++from;
    return from;
}

std::optional<std::size_t> key_index(std::string_view key)
{
    auto const found = std::find(window_config_keys.begin(), window_config_keys.end(), key);
    if (found == window_config_keys.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - window_config_keys.begin());
}

// Reads as far as the text allows: a document with a fault of form still yields the
// places before the fault.
EntryLayout entry_layout(std::string_view text, std::string_view entry)
{
    EntryLayout layout;
    layout.start = offset_in(text, entry);
    json::Reader reader(entry);
    auto const type = reader.peek();
    // Array form: element i is member i; elements past the eleventh are not recorded, because the
    // loop runs over the fixed members array.
    if (type && *type == json::Type::Array && reader.begin_array()) {
        for (auto& member : layout.members) {
            auto const more = reader.has_next_element();
            if (!more || !*more)
                break;
            auto const value = reader.skip_value();
            if (!value)
                break;
            member = offset_in(text, *value);
        }
        return layout;
    }
    if (!type || *type != json::Type::Object || !reader.begin_object())
        return layout;
    // Index 1 is just past the opening brace, where the search for the first key starts.
    std::size_t cursor = 1;
    while (true) {
        auto const key = reader.next_key();
        if (!key || !*key)
            break;
        auto const key_at = key_start(entry, cursor);
        auto const value = reader.skip_value();
        if (!value)
            break;
        // The next key is searched from just past this value's last byte.
        cursor = offset_in(entry, *value) + value->size();
        if (auto const index = key_index(**key)) {
            // Only the first occurrence of a repeated key is recorded.
            if (!layout.members[*index])
                layout.members[*index] = offset_in(text, *value);
        } else {
            // key_at counts from the entry, so adding the entry's start makes it an offset in the
            // whole document.
            layout.unknown_keys.emplace_back(**key, layout.start + key_at);
        }
    }
    return layout;
}

Layout document_layout(std::string_view text)
{
    Layout layout;
    json::Reader reader(text);
    auto const type = reader.peek();
    std::optional<std::string_view> windows;
    // In a root object the first "windows" member wins; the other values are still skipped so the
    // reader moves past them.
    if (type && *type == json::Type::Object && reader.begin_object()) {
        while (true) {
            auto const key = reader.next_key();
            if (!key || !*key)
                break;
            auto const value = reader.skip_value();
            if (!value)
                break;
            if (**key == "windows" && !windows)
                windows = *value;
        }
    } else if (type && *type == json::Type::Array && reader.begin_array()) {
        // A root array holds the members by position, and windows is the first element.
        if (auto const more = reader.has_next_element(); more && *more) {
            if (auto const value = reader.skip_value())
                windows = *value;
        }
    }
    // Without a windows value the layout stays empty, and every finding falls back to offset 0.
    if (!windows)
        return layout;

    layout.windows = offset_in(text, *windows);
    json::Reader list(*windows);
    auto const list_type = list.peek();
    // A windows value that is not an array keeps its own offset but gets no entries, so entry
    // findings point at the list.
    if (!list_type || *list_type != json::Type::Array || !list.begin_array())
        return layout;
    while (true) {
        auto const more = list.has_next_element();
        if (!more || !*more)
            break;
        auto const entry = list.skip_value();
        if (!entry)
            break;
        layout.entries.push_back(entry_layout(text, *entry));
    }
    return layout;
}

DocumentFinding placed(std::string_view text, Severity severity, std::string message, std::size_t offset)
{
    auto const before = text.substr(0, std::min(offset, text.size()));
    auto const line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    auto const last_newline = before.rfind('\n');
    auto const line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    return { severity, std::move(message), line, before.size() - line_start + 1 };
}

std::size_t finding_offset(Layout const& layout, ConfigFinding const& finding)
{
    // A finding with no entry, or with an entry the layout could not map, points at the windows
    // list.
    if (!finding.window)
        return layout.windows.value_or(0);
    if (*finding.window >= layout.entries.size())
        return layout.windows.value_or(0);
    auto const& entry = layout.entries[*finding.window];
    // A recorded member gives its value's offset; otherwise the finding points at the start of its
    // entry.
    if (auto const index = key_index(finding.member); index && entry.members[*index])
        return *entry.members[*index];
    return entry.start;
}

// Keys that are probably a known key mistyped. An unknown key is skipped without a
// word by the reader, so a misspelt optional-looking member would simply vanish.
void warn_about_typos(std::string_view text, Layout const& layout, std::vector<DocumentFinding>& findings)
{
    for (auto const& entry : layout.entries) {
        for (auto const& [key, offset] : entry.unknown_keys) {
            std::string_view closest;
            // Only distances below 3 count, and a tie keeps the earlier key in window_config_keys,
            // since only a strictly smaller distance replaces it.
            std::size_t best = 3;
            for (auto const known : window_config_keys) {
                // Lengths that far apart are more than two edits apart.
                if (key.size() > known.size() + 2 || known.size() > key.size() + 2)
                    continue;
                // Example: "widht" is one swap from "width", so it is named in the warning.
                if (auto const distance = edit_distance(key, known); distance < best) {
                    best = distance;
                    closest = known;
                }
            }
            if (closest.empty())
                continue;
            findings.push_back(placed(text, Severity::Warning,
                "unknown key \"" + key + "\" is ignored: did you mean \"" + std::string(closest) + "\"?",
                offset));
        }
    }
}

}

bool DocumentCheck::passes() const
{
    // Warnings never fail the check, and an empty list passes.
    return std::none_of(findings.begin(), findings.end(),
        [](DocumentFinding const& finding) { return finding.severity == Severity::Error; });
}

DocumentCheck check_app_config_document(std::string_view text)
{
    DocumentCheck check;
    // Built whether or not the strict parse succeeds, so typo warnings still appear beside a parse
    // error.
    auto const layout = document_layout(text);
    auto parsed = parse_app_config(text);
    if (!parsed) {
        auto const& error = parsed.error();
        // A parse error already carries the reader's line and column, so it bypasses the layout;
        // config is set only on success.
        check.findings.push_back({ Severity::Error, "Failed to parse quarn config: " + error.description,
            error.line, error.column });
    } else {
        for (auto& finding : check_app_config(*parsed)) {
            auto const offset = finding_offset(layout, finding);
            check.findings.push_back(placed(text, finding.severity, std::move(finding.message), offset));
        }
        check.config = std::move(parsed).value();
    }
    warn_about_typos(text, layout, check.findings);
    // Stable, so findings at the same place keep the order they were added in: check findings come
    // before typo warnings.
    std::stable_sort(check.findings.begin(), check.findings.end(), [](auto const& a, auto const& b) {
        return std::pair(a.line, a.column) < std::pair(b.line, b.column);
    });
    return check;
}

std::size_t edit_distance(std::string_view a, std::string_view b)
{
    // Optimal string alignment: Levenshtein plus the swap of two neighbours, which
    // is the commonest slip ("widht").
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // d[i][j] is the distance between the first i bytes of a and the first j bytes of b; the first
    // column and row count pure deletions and insertions.
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t const cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({ d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost });
            // For "widht" against "width" at i = j = 5, a[4] = 't' = b[3] and a[3] = 'h' = b[4],
            // so d[5][5] becomes d[3][3] + 1 = 1 instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}
