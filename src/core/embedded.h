#pragma once

#include <span>
#include <string_view>

// Texts and files built into the program. The page scripts are the same in every
// build; the two configuration documents and the asset store belong to one program.
namespace quarn::embedded {

extern std::string_view const app_config;
extern std::string_view const shell_config;
// The PNG bytes of the shell config's tray image; programs only.
extern std::string_view const tray_icon;

extern std::string_view const toast_js;
extern std::string_view const event_js;
extern std::string_view const style_js;
extern std::string_view const custom_js;

struct Asset {
    std::string_view path; // absolute inside the store, e.g. "/index.html"
    std::string_view bytes;
};
extern std::span<Asset const> const assets;

}
