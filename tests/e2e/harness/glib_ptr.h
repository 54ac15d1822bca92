#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace e2e {

template<typename T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// Takes over a reference the caller already holds (a "transfer full" return).
template<typename T>
GObjectPtr<T> adopt(T* object)
{
    return GObjectPtr<T>(object);
}

// Takes a reference of its own to an object that someone else owns.
template<typename T>
GObjectPtr<T> retain(T* object)
{
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

// A g_malloc'ed string.
using GCharPtr = std::unique_ptr<char, GFree>;

// Receives a GError from a GLib call (`out()`) and frees it.
class GErrorOut {
public:
    GErrorOut() = default;
    GErrorOut(GErrorOut const&) = delete;
    GErrorOut& operator=(GErrorOut const&) = delete;
    ~GErrorOut() { g_clear_error(&m_error); }

    GError** out() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    std::string message() const { return m_error ? m_error->message : ""; }

private:
    GError* m_error { nullptr };
};

}
