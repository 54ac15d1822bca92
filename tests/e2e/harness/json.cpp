/*
 * Wraps a json-glib node so tests can parse JSON, step into members and elements, and read typed
 * values. Each failed lookup or type mismatch throws a HarnessFailure that quotes the JSON as
 * text. Every Json holds its own reference to its node, so a child taken from a parsed tree stays
 * valid after the parser is freed.
 */
#include "harness/json.h"

#include "core/system/glib_ptr.h"
#include "harness/failure.h"

#include <json-glib/json-glib.h>

#include <fstream>
#include <ostream>
#include <sstream>

namespace e2e {

using quarn::GCharPtr;
using quarn::GErrorPtr;
using quarn::GObjectPtr;

Json::Json(JsonNode* node)
    : m_node(json_node_ref(node), json_node_unref)
{
}

Json Json::parse(std::string_view text, std::source_location where)
{
    auto parser = GObjectPtr<JsonParser>::adopt(json_parser_new_immutable());
    GErrorPtr error;
    // The explicit length means the view needs no terminating NUL.
    if (!json_parser_load_from_data(parser.get(), text.data(), static_cast<gssize>(text.size()), error.out()))
        throw HarnessFailure("not JSON (" + error.message() + "): " + std::string(text), where);
    // The root is borrowed from the parser. The constructor's reference keeps it alive after the
    // parser is released on return.
    return Json(json_parser_get_root(parser.get()));
}

Json Json::read_file(std::filesystem::path const& path, std::source_location where)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw HarnessFailure("cannot read " + path.string(), where);
    std::ostringstream text;
    text << file.rdbuf();
    return parse(text.str(), where);
}

Json Json::operator[](std::string_view member) const
{
    std::string const name(member);
    // Looking up a member on a non-object fails the same way as a missing name.
    if (!JSON_NODE_HOLDS_OBJECT(m_node.get())
        || !json_object_has_member(json_node_get_object(m_node.get()), name.c_str()))
        throw HarnessFailure("no member \"" + name + "\" in " + text());
    return Json(json_object_get_member(json_node_get_object(m_node.get()), name.c_str()));
}

Json Json::operator[](std::size_t index) const
{
    if (!JSON_NODE_HOLDS_ARRAY(m_node.get())
        || index >= json_array_get_length(json_node_get_array(m_node.get())))
        throw HarnessFailure("no element " + std::to_string(index) + " in " + text());
    // The check above bounds index by a guint length, so this cast cannot truncate.
    return Json(json_array_get_element(json_node_get_array(m_node.get()), static_cast<guint>(index)));
}

bool Json::has(std::string_view member) const
{
    std::string const name(member);
    return JSON_NODE_HOLDS_OBJECT(m_node.get())
        && json_object_has_member(json_node_get_object(m_node.get()), name.c_str());
}

std::string Json::string() const
{
    // Any node that is not a string value, such as an object, array or null, fails here.
    if (json_node_get_value_type(m_node.get()) != G_TYPE_STRING)
        throw HarnessFailure("not a string: " + text());
    return json_node_get_string(m_node.get());
}

double Json::number() const
{
    auto const type = json_node_get_value_type(m_node.get());
    // Integers are accepted and come back as a double; for example, 3 gives 3.0.
    if (type != G_TYPE_INT64 && type != G_TYPE_DOUBLE)
        throw HarnessFailure("not a number: " + text());
    return json_node_get_double(m_node.get());
}

bool Json::boolean() const
{
    if (json_node_get_value_type(m_node.get()) != G_TYPE_BOOLEAN)
        throw HarnessFailure("not true or false: " + text());
    return json_node_get_boolean(m_node.get());
}

bool Json::is_null() const
{
    return JSON_NODE_HOLDS_NULL(m_node.get());
}

std::string Json::text() const
{
    // FALSE asks for compact output, which keeps failure messages on one line.
    GCharPtr text(json_to_string(m_node.get(), FALSE));
    return text.get();
}

bool operator==(Json const& a, Json const& b)
{
    // Compares nodes by value, not by identity.
    return json_node_equal(a.m_node.get(), b.m_node.get());
}

// GoogleTest calls this to show a Json in assertion failures.
void PrintTo(Json const& json, std::ostream* out)
{
    *out << json.text();
}

}
