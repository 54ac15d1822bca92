#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quarn::shell {

// Has the context's web processes load the program's own extension
// (web_extension/file_access_extension.cpp), which carries the bytes of the page's file
// reads and writes. It is looked for beside the program only, never in a folder that
// the environment names: in ../lib/<program file name>/web-extensions from the
// program's folder, as installed and as built. Without it the page's file access
// answers with an error that says so; `product` names the program in the warning.
// Call it before anything loads in the context.
void load_web_process_extension(WebKitWebContext*, std::string const& product);

}
