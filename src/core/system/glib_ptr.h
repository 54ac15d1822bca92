#pragma once

// Ownership of GLib and GObject values, for every layer and the tests: each value is
// released once, by the function its type asks for, on every path out of a scope.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>

namespace quarn {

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

// How a plain GLib value is released, one specialization per type: a type without
// one does not compile, rather than being released the wrong way.
template<typename T>
struct GRelease;

#define QUARN_G_RELEASE(Type, function)                                                                      \
    template<>                                                                                               \
    struct GRelease<Type> {                                                                                  \
        void operator()(Type* value) const { function(value); }                                              \
    };

QUARN_G_RELEASE(char, g_free)
QUARN_G_RELEASE(GBytes, g_bytes_unref)
QUARN_G_RELEASE(GDBusNodeInfo, g_dbus_node_info_unref)
QUARN_G_RELEASE(GMainContext, g_main_context_unref)
QUARN_G_RELEASE(GMainLoop, g_main_loop_unref)
QUARN_G_RELEASE(GUri, g_uri_unref)
QUARN_G_RELEASE(GVariant, g_variant_unref)
QUARN_G_RELEASE(GVariantIter, g_variant_iter_free)

#undef QUARN_G_RELEASE

// Owns one plain GLib value (a string, bytes, a variant, a URI...).
template<typename T>
using GPtr = std::unique_ptr<T, GRelease<T>>;

// A g_malloc'ed string.
using GCharPtr = GPtr<char>;

// Receives a GError from a GLib call (`out()`) and frees it.
class GErrorPtr {
public:
    GErrorPtr() = default;
    // Adopts an error made with g_error_new.
    explicit GErrorPtr(GError* error)
        : m_error(error)
    {
    }
    GErrorPtr(GErrorPtr const&) = delete;
    GErrorPtr& operator=(GErrorPtr const&) = delete;
    ~GErrorPtr() { g_clear_error(&m_error); }

    GError** out() { return &m_error; }
    GError* get() const { return m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    std::string message() const { return m_error ? m_error->message : ""; }

private:
    GError* m_error { nullptr };
};

}
