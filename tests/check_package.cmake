# Script mode: makes the Debian package of the build with cpack and checks its control
# fields and its file list with dpkg-deb: named and versioned from the shell config,
# depending on the libraries the program links, holding the program, its desktop
# entry, icons, metainfo and manual page under the identifier and the documents Debian
# asks for, and nothing else (the config check tool stays out).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb "${WORK}/${PACKAGE}_${VERSION}_${arch}.deb")
if(NOT EXISTS "${deb}")
  file(GLOB made "${WORK}/*.deb")
  message(FATAL_ERROR "no ${deb}; cpack made: ${made}")
endif()

function(control_field name out)
  execute_process(COMMAND dpkg-deb --field "${deb}" ${name} OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

control_field(Package package)
control_field(Version version)
control_field(Architecture architecture)
control_field(Maintainer maintainer)
control_field(Depends depends)
control_field(Description description)
if(NOT package STREQUAL PACKAGE OR NOT version STREQUAL VERSION OR NOT architecture STREQUAL arch)
  message(FATAL_ERROR "the package is ${package} ${version} ${architecture}, not ${PACKAGE} ${VERSION} ${arch}")
endif()
if(NOT maintainer MATCHES "^[^<]+ <[^>@]+@[^>]+>$")
  message(FATAL_ERROR "the maintainer `${maintainer}` has no name and address")
endif()
if(NOT description MATCHES "^[^\n]+\n .+")
  message(FATAL_ERROR "the description has no summary and long text:\n${description}")
endif()
# The libraries, found from the program by dpkg-shlibdeps, libcurl, which the program
# loads at run time, and the TLS backend that none of them names.
foreach(dependency libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libayatana-appindicator3-1 libx11-6 libc6 glib-networking)
  if(NOT depends MATCHES "(^|, )${dependency}( |,|$)")
    message(FATAL_ERROR "Depends lacks ${dependency}: ${depends}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb --contents "${deb}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb --contents failed")
endif()
string(REGEX MATCHALL "\\./usr/[^\n]*[^/\n]\n" files "${listing}")
list(TRANSFORM files STRIP)
list(TRANSFORM files REPLACE "^\\./" "/")
set(expected
  /usr/bin/${IDENTIFIER}
  /usr/lib/${IDENTIFIER}/web-extensions/libquarn-files.so
  /usr/share/applications/${IDENTIFIER}.desktop
  /usr/share/metainfo/${IDENTIFIER}.metainfo.xml
  /usr/share/man/man1/${IDENTIFIER}.1.gz
  /usr/share/icons/hicolor/scalable/apps/${IDENTIFIER}.svg
  /usr/share/doc/${PACKAGE}/copyright
  /usr/share/doc/${PACKAGE}/changelog.gz)
foreach(size 16 24 32 48 64 128 256 512)
  list(APPEND expected /usr/share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png)
endforeach()
list(SORT expected)
list(SORT files)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the package holds:\n  ${files}\nexpected:\n  ${expected}")
endif()
string(REGEX MATCH "-rwxr-xr-x root/root[^\n]* \\./usr/bin/${IDENTIFIER}\n" program_line "${listing}")
if(NOT program_line)
  message(FATAL_ERROR "the program is not an executable of root's:\n${listing}")
endif()
