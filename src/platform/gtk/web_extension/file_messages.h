#pragma once

// What the program and its web process extension (file_access_extension.cpp) say to
// each other about the page's files. The extension asks in a user message of its page
// and the program answers it with a reply of the same name:
//
//   read   (name, page address)          -> (size) and the read end of a pipe, through
//                                             which the program then sends the file's
//                                             bytes, or (error text)
//   write  (name, page address) + memfd  -> (), or (error text); the memfd holds the
//                                             bytes and is sealed against any change
//
// Only pipes and sealed memory files travel: the web process never holds a descriptor
// of a file of the user's, so it keeps no way into the Downloads folder once a call is
// over.
namespace quarn::shell::file_messages {

// The script world of the bridge's carrier: the extension gives its functions to this
// world only, in the top document only. The program passes the name to the extension
// when the web process starts.
inline constexpr char const* bridge_world = "quarn-bridge";

inline constexpr char const* read = "quarn-files.read";
inline constexpr char const* write = "quarn-files.write";

// The name under which the carrier finds its functions, which it takes and removes.
inline constexpr char const* global_name = "quarnFiles";

// The name under which the bridge's page script finds the page world's two functions,
// which it takes and removes before any script of the page runs.
inline constexpr char const* page_global_name = "quarnPageFiles";

}
