# Script mode: installs the build into a fresh prefix and checks the desktop identity:
# the program, its manual page, the desktop entry, the metainfo and the icons (a PNG at
# every size from 16 to 512 pixels and the scalable SVG), all named by the build's
# identifier; a desktop entry that starts the installed program and shows the installed
# icon; and the config check tool.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${status}")
endif()
set(expected
  bin/${IDENTIFIER} bin/quarn-config-check lib/${IDENTIFIER}/web-extensions/libquarn-files.so
  share/applications/${IDENTIFIER}.desktop share/metainfo/${IDENTIFIER}.metainfo.xml
  share/icons/hicolor/scalable/apps/${IDENTIFIER}.svg share/man/man1/${IDENTIFIER}.1.gz)
foreach(size 16 24 32 48 64 128 256 512)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Nothing else lands in the prefix: a file named otherwise would collide with another
# wrapper's.
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files differ from the expected ones:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# The menu entry names the installed program and icon.
file(STRINGS "${PREFIX}/share/applications/${IDENTIFIER}.desktop" exec REGEX "^Exec=")
file(STRINGS "${PREFIX}/share/applications/${IDENTIFIER}.desktop" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=${IDENTIFIER}" OR NOT icon STREQUAL "Icon=${IDENTIFIER}")
  message(FATAL_ERROR "the desktop entry starts `${exec}` with `${icon}`, not the installed ${IDENTIFIER}")
endif()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/${IDENTIFIER}.svg" svg LIMIT 200)
if(NOT svg MATCHES "<svg")
  message(FATAL_ERROR "the scalable icon is not an SVG image")
endif()
