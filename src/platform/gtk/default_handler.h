#pragma once

#include <string>

namespace quarn::shell {

// Hands `uri` to the desktop's default handler for it (the browser for a web address,
// the application for a file's type), never to a shell. The handler starts in the
// environment the user gave this program, without the drawing choice made for the
// program's own web engine (page_drawing.h), and with the user's umask, not the
// private one of this program's own files (keep_own_files_private).
void open_with_default_handler(std::string const& uri);

}
