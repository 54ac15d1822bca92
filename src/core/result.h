/*
 * Provides Result, a value-or-error type, and the QUARN_TRY macros that pass an error up to the
 * caller. A function reports an error by returning a Failure, or fail for text, and it converts to
 * any Result whose error type can be built from it. Callers check ok() before they read value() or
 * error(). QUARN_TRY yields the unwrapped value as an expression, while QUARN_TRY_VOID only
 * checks.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quarn {

// The error side of a Result, kept distinct so that Result<std::string> stays unambiguous.
template<typename E>
struct Failure {
    E error;
};

// This deduction guide lets Failure { error } name its own type, as the macros do with whatever
// error they unwrap.
template<typename E>
Failure(E) -> Failure<E>;

inline Failure<std::string> fail(std::string text)
{
    return { std::move(text) };
}

// A value or an error, in the manner of std::expected: pure code reports
// failures through it instead of throwing.
template<typename T, typename E = std::string>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    // The constructor takes a Failure of any error type F and builds E from its moved error. A
    // Failure<std::string> therefore fits any Result whose E can be made from a string.
    template<typename F>
    Result(Failure<F> failure)
        : m_state(std::in_place_index<1>, std::move(failure.error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Reading the value of a failed Result, or the error of a successful one, makes std::get throw
    // std::bad_variant_access.
    T& value() & { return std::get<0>(m_state); }
    T const& value() const& { return std::get<0>(m_state); }
    // The rvalue overloads move the content out of the Result, as QUARN_TRY does when it unwraps.
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }

    E& error() & { return std::get<1>(m_state); }
    E const& error() const& { return std::get<1>(m_state); }
    E&& error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, E> m_state;
};

template<typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template<typename F>
    Result(Failure<F> failure)
        : m_error(std::move(failure.error))
        , m_failed(true)
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    E& error() & { return m_error; }
    E const& error() const& { return m_error; }
    E&& error() && { return std::move(m_error); }

private:
    // While the Result succeeds, a default-constructed E sits here, so error() then returns that
    // default instead of throwing.
    E m_error {};
    bool m_failed { false };
};

}

// Unwraps a Result or returns its error from the enclosing function (GNU statement
// expression, as GCC and Clang both offer).
#define QUARN_TRY(expression)                                                                                \
    ({                                                                                                       \
        auto&& quarn_try_result = (expression);                                                              \
        if (!quarn_try_result.ok())                                                                          \
            return ::quarn::Failure { std::move(quarn_try_result).error() };                                 \
        std::move(quarn_try_result).value();                                                                 \
    })

// Unlike QUARN_TRY it yields nothing, so it also accepts Result<void>, which has no value() to
// call.
#define QUARN_TRY_VOID(expression)                                                                           \
    do {                                                                                                     \
        auto&& quarn_try_result = (expression);                                                              \
        if (!quarn_try_result.ok())                                                                          \
            return ::quarn::Failure { std::move(quarn_try_result).error() };                                 \
    } while (0)
