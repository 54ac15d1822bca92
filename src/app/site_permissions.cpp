/*
 * Keeps the user's permission answers as a map from origin to permission to yes or no. The map is
 * read from the JSON file once, at construction, and written back whole on each remember. The
 * names table ties each permission to its key in the file and to its words in the question. forget
 * only removes the file.
 */
#include "app/site_permissions.h"

#include "core/downloads/pending_file.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quarn {

namespace {

struct Name {
    SitePermission permission;
    std::string_view key; // in the file
    std::string_view words; // in the question
};

// name_of indexes this table by the enum's value, so its rows must keep the order of
// SitePermission.
constexpr std::array<Name, 4> names { {
    { SitePermission::Location, "location", "know your location" },
    { SitePermission::Camera, "camera", "camera" },
    { SitePermission::Microphone, "microphone", "microphone" },
    { SitePermission::Notifications, "notifications", "show notifications" },
} };

Name const& name_of(SitePermission permission)
{
    return names[static_cast<std::size_t>(permission)];
}

// Far more than any user answers; a larger file is not ours.
constexpr std::uintmax_t largest_file = 1 << 20;

using Answers = std::map<std::string, std::map<SitePermission, bool>, std::less<>>;

json::Parsed<Answers> decode(std::string_view text)
{
    json::Reader reader(text);
    Answers answers;
    QUARN_TRY_VOID(reader.begin_object());
    while (auto origin = QUARN_TRY(reader.next_key())) {
        auto& site = answers[*origin];
        QUARN_TRY_VOID(reader.begin_object());
        while (auto key = QUARN_TRY(reader.next_key())) {
            bool const allow = QUARN_TRY(reader.read_bool());
            for (auto const& name : names) {
                if (name.key == *key)
                    site[name.permission] = allow;
            }
        }
    }
    QUARN_TRY_VOID(reader.finish());
    return answers;
}

std::string encode(Answers const& answers)
{
    std::string text = "{";
    for (auto const& [origin, site] : answers) {
        // Anything past the opening brace means an origin was already written, so a comma is
        // needed.
        if (text.size() > 1)
            text += ",";
        json::write_string(text, origin);
        text += ":{";
        bool first = true;
        for (auto const& [permission, allow] : site) {
            if (!std::exchange(first, false))
                text += ",";
            json::write_string(text, name_of(permission).key);
            text += ":";
            json::write_bool(text, allow);
        }
        text += "}";
    }
    // std::map orders origins by string and permissions by enum value, so the same answers encode
    // to the same text.
    return text + "}\n";
}

Answers load(std::filesystem::path const& file)
{
    std::error_code error;
    auto const size = std::filesystem::file_size(file, error);
    // A missing or unreadable file, or one over largest_file, counts as no answers, as does text
    // that fails to decode.
    if (error || size > largest_file)
        return {};
    std::ifstream stream(file, std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    auto answers = decode(text);
    return answers ? std::move(*answers) : Answers {};
}

}

std::string permission_question(std::string_view host, std::span<SitePermission const> asked)
{
    // The phrasing follows the first permission only: Camera then Microphone gives "host wants to
    // use your camera and microphone".
    bool const device = !asked.empty()
        && (asked.front() == SitePermission::Camera || asked.front() == SitePermission::Microphone);
    std::string question = std::string(host) + (device ? " wants to use your " : " wants to ");
    for (std::size_t i = 0; i < asked.size(); ++i) {
        // Commas go between the earlier names, and " and " before the last one.
        if (i > 0)
            question += i + 1 == asked.size() ? " and " : ", ";
        question += name_of(asked[i]).words;
    }
    return question;
}

SitePermissions::SitePermissions(std::filesystem::path folder)
    : m_folder(std::move(folder))
    , m_answers(load(m_folder / file_name))
{
}

std::optional<bool> SitePermissions::allowed(std::string_view origin, SitePermission permission) const
{
    auto const site = m_answers.find(origin);
    if (site == m_answers.end())
        return std::nullopt;
    auto const answer = site->second.find(permission);
    if (answer == site->second.end())
        return std::nullopt;
    return answer->second;
}

Result<void> SitePermissions::remember(
    std::string const& origin, std::span<SitePermission const> asked, bool allow)
{
    // The map changes before the write, so a failed write still leaves the answer in force for
    // this run.
    for (auto permission : asked)
        m_answers[origin][permission] = allow;
    return replace_file(m_folder, std::string(file_name), encode(m_answers), FileUse::Program);
}

Result<void> SitePermissions::forget(std::filesystem::path const& folder)
{
    std::error_code error;
    // Removing a file that does not exist sets no error, so forgetting with no answers saved
    // succeeds.
    std::filesystem::remove(folder / file_name, error);
    if (error)
        return fail("Can't remove `" + (folder / file_name).string() + "`: " + error.message());
    return {};
}

}
