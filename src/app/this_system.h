#pragma once

#include "core/config/app_config.h"

namespace quarn {

// The desktop system the program is built for, which picks the member of each
// per-platform setting of the app config (user_agent, system_tray).
enum class System { Linux, Windows };

#ifdef _WIN32
inline constexpr System this_system = System::Windows;
#else
inline constexpr System this_system = System::Linux;
#endif

// The member of `setting` that applies on `system`.
template<typename T>
constexpr T const& for_system(PlatformSpecific<T> const& setting, System system = this_system)
{
    return system == System::Windows ? setting.windows : setting.linux;
}

}
