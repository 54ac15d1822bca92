#pragma once

#include "app/desktop.h"
#include "core/result.h"
#include "core/system/glib_ptr.h"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace quarn::shell {

// The program's identifier as a name on the session bus, as GApplication takes it:
// the first run owns the name, without waiting in line for it, and answers
// org.freedesktop.Application's Activate on the path of the identifier; later starts
// call that Activate with their launcher's token in its platform data.
class InstanceName final : public Registration {
public:
    // Owns the name, or answers HeldElsewhere when another connection has it. The
    // error says why the session bus could not tell.
    static Result<InstanceHold> claim(
        std::string const& identifier, std::function<void(ActivationRequest const&)> on_activate);
    InstanceName(InstanceName const&) = delete;
    InstanceName& operator=(InstanceName const&) = delete;
    ~InstanceName() override;

private:
    InstanceName(GObjectPtr<GDBusConnection>, std::string name,
        std::function<void(ActivationRequest const&)> on_activate);
    static void on_method_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer self);

    GObjectPtr<GDBusConnection> m_bus;
    std::string m_name;
    std::function<void(ActivationRequest const&)> m_on_activate;
    guint m_object { 0 };
    bool m_owned { false };
};

// Hands `request` to the run that owns the identifier's name and waits for its answer.
Result<HandOver> activate_instance(std::string const& identifier, ActivationRequest const&);

// The object path of the identifier, as GApplication makes it: "/com/example/mail".
std::string instance_object_path(std::string const& identifier);

}
