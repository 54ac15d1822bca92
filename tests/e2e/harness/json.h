#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

struct _JsonNode;

namespace e2e {

// A read-only JSON value, for what the pages report and for the documents a test
// program was built with. Looking up a member or element that is not there, or
// reading a value as the wrong type, throws a HarnessFailure that shows the value.
class Json {
public:
    static Json parse(std::string_view text, std::source_location where = std::source_location::current());
    static Json read_file(
        std::filesystem::path const&, std::source_location where = std::source_location::current());

    Json operator[](std::string_view member) const;
    Json operator[](std::size_t index) const;
    bool has(std::string_view member) const;

    std::string string() const;
    double number() const;
    bool boolean() const;
    bool is_null() const;

    // Compact JSON text of the value.
    std::string text() const;

    // Deep equality: objects compare member by member in any order, numbers by value.
    friend bool operator==(Json const&, Json const&);
    friend void PrintTo(Json const&, std::ostream*);

private:
    explicit Json(_JsonNode*);

    std::shared_ptr<_JsonNode> m_node;
};

}
