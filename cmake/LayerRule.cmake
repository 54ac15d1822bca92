# cmake -D SOURCE_DIR=<src> -P LayerRule.cmake
# The include rule of the layers, checked on every build and by scripts/lint.sh:
#   core/              includes only core/ and the C++ library
#   app/               includes core/ and app/
#   platform/<kit>/    includes core/, app/ and its own folder, never another kit's
# no toolkit or operating-system UI header below platform/, and the system libraries'
# headers (GLib, the Windows API) only in platform/ and in core/system/, where each
# small interface of the core has one implementation per platform. Prints every
# breach as FILE:LINE: and fails when there is one.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "LayerRule.cmake: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(toolkit_headers "gtk/|gdk/|gdkx|webkit2?/|jsc/|libsoup/|X11/|curl/|libayatana|WebView2|wrl/|shellapi")
set(system_headers "glib|gio/|windows\\.h|urlmon\\.h|shlobj|knownfolders|winsock2\\.h|ws2tcpip\\.h|arpa/")
set(breaches "")

function(check_folder folder forbidden_includes)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    file(READ "${file}" content)
    foreach(line IN LISTS lines)
      set(bad "")
      if(forbidden_includes AND line MATCHES "#[ \t]*include[ \t]*\"(${forbidden_includes})")
        set(bad "includes a higher layer")
      elseif(line MATCHES "#[ \t]*include[ \t]*[<\"](${toolkit_headers})" AND NOT folder MATCHES "^platform/")
        set(bad "includes a toolkit header below the platform layer")
      elseif(line MATCHES "#[ \t]*include[ \t]*[<\"](${system_headers})" AND NOT folder MATCHES "^platform/"
             AND NOT file MATCHES "/core/system/[^/]+$")
        set(bad "includes a system library's header outside core/system/")
      endif()
      if(bad)
        # The line's number: one more than the line breaks before it.
        string(FIND "${content}" "${line}" offset)
        string(SUBSTRING "${content}" 0 ${offset} before)
        string(REGEX MATCHALL "\n" breaks "${before}")
        list(LENGTH breaks number)
        math(EXPR number "${number} + 1")
        file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${file}")
        list(APPEND breaches "${shown}:${number}: ${bad}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(breaches "${breaches}" PARENT_SCOPE)
endfunction()

check_folder(core "app/|platform/")
check_folder(app "platform/")
file(GLOB kits LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/platform" "${SOURCE_DIR}/platform/*")
foreach(kit IN LISTS kits)
  if(IS_DIRECTORY "${SOURCE_DIR}/platform/${kit}")
    set(others "")
    foreach(other IN LISTS kits)
      if(NOT other STREQUAL kit)
        list(APPEND others "platform/${other}/")
      endif()
    endforeach()
    list(JOIN others "|" others)
    check_folder("platform/${kit}" "${others}")
  endif()
endforeach()

if(breaches)
  list(JOIN breaches "\n" text)
  message(FATAL_ERROR "The layers' include rule is broken:\n${text}")
endif()
