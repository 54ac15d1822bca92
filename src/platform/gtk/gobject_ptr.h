#pragma once

#include <glib-object.h>

#include <utility>

namespace quarn::shell {

// Owns one reference to a GObject. Construction says whether the pointer adopts a
// reference the caller already holds (a "transfer full" return) or takes a new one.
template<typename T>
class GObjectPtr {
public:
    enum class Ownership { Adopt, Retain };

    GObjectPtr() = default;
    GObjectPtr(T* object, Ownership ownership)
        : m_object(object)
    {
        if (m_object && ownership == Ownership::Retain)
            g_object_ref(m_object);
    }
    static GObjectPtr adopt(T* object) { return GObjectPtr(object, Ownership::Adopt); }
    static GObjectPtr retain(T* object) { return GObjectPtr(object, Ownership::Retain); }

    GObjectPtr(GObjectPtr const& other)
        : GObjectPtr(other.m_object, Ownership::Retain)
    {
    }
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectPtr()
    {
        if (m_object)
            g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object { nullptr };
};

// Owns a GError and frees it; `out()` hands its address to a GLib call.
class GErrorPtr {
public:
    GErrorPtr() = default;
    GErrorPtr(GErrorPtr const&) = delete;
    GErrorPtr& operator=(GErrorPtr const&) = delete;
    ~GErrorPtr() { g_clear_error(&m_error); }

    GError** out() { return &m_error; }
    GError* get() const { return m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    char const* message() const { return m_error ? m_error->message : ""; }

private:
    GError* m_error { nullptr };
};

// Frees a g_malloc'ed string.
class GCharPtr {
public:
    explicit GCharPtr(char* text)
        : m_text(text)
    {
    }
    GCharPtr(GCharPtr const&) = delete;
    GCharPtr& operator=(GCharPtr const&) = delete;
    ~GCharPtr() { g_free(m_text); }

    char const* get() const { return m_text; }
    explicit operator bool() const { return m_text != nullptr; }

private:
    char* m_text;
};

}
