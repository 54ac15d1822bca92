# Script mode: installs the build into a fresh prefix and checks the desktop identity:
# the program, the config check tool, the desktop entry, the metainfo and a hicolor
# icon at every size from 16 to 512 pixels.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${status}")
endif()
set(expected
  bin/corvana bin/quarn-config-check
  share/applications/${IDENTIFIER}.desktop share/metainfo/${IDENTIFIER}.metainfo.xml)
foreach(size 16 24 32 48 64 128 256 512)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
