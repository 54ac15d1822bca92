#pragma once

#include <span>
#include <string_view>

namespace quarn {

// One file of the asset store.
struct Asset {
    std::string_view path; // absolute inside the store, e.g. "/index.html"
    std::string_view bytes;
};

// The scripts that every document of the main window runs after its configuration
// line, in this order. Every build carries the same ones.
struct PageScripts {
    std::string_view toast;
    std::string_view event;
    std::string_view style;
    std::string_view custom;
};

// What one program carries built in: the two documents that make it this program,
// its tray image, the front-end files it serves under its own origin, and the page
// scripts. The build generates one such value for each program (QuarnEmbed.cmake);
// start-up takes it as an argument, so that tests hand in documents of their own.
struct ProgramDocuments {
    std::string_view app_config;
    std::string_view shell_config;
    std::string_view tray_image; // PNG bytes
    std::span<Asset const> assets;
    PageScripts page_scripts;
};

}
