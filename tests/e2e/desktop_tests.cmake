# Desktop integration: the window-state file, the tray and the activation shortcut.
# Included by CMakeLists.txt, after the main test program.
target_sources(e2e_tests PRIVATE
  desktop_support.cpp
  program_end_test.cpp
  bus_service.cpp
  colour_scheme_test.cpp
  settings_portal_service.cpp
  notification_service.cpp
  portal_service.cpp
  file_manager_service.cpp
  save_display_test.cpp
  status_notifier.cpp
  start_failure_notice_test.cpp
  activation_shortcut_test.cpp
  single_instance_test.cpp
  tray_test.cpp
  old_tray_test.cpp
  window_state_test.cpp
)
target_link_libraries(e2e_tests PRIVATE PkgConfig::X11)
target_compile_definitions(e2e_tests PRIVATE E2E_SCREEN_COLOUR="${CMAKE_CURRENT_SOURCE_DIR}/screen_colour.py")

# e2e_desktop_program(<name> <json member path>... VALUE <json value> [NO_CONFIG_CHECK])
# The main test program's app config with one member changed, as the test program
# corvana-e2e-<name>.
function(e2e_desktop_program name)
  cmake_parse_arguments(VARIANT "NO_CONFIG_CHECK" "VALUE" "" ${ARGN})
  file(READ "${E2E_APP_CONFIG}" document)
  string(JSON document SET "${document}" ${VARIANT_UNPARSED_ARGUMENTS} "${VARIANT_VALUE}")
  set(path "${CMAKE_CURRENT_BINARY_DIR}/config/corvana-e2e-${name}.app.json")
  e2e_write_document("${path}" "${document}")
  set(no_check)
  if(VARIANT_NO_CONFIG_CHECK)
    set(no_check NO_CONFIG_CHECK)
  endif()
  quarn_add_test_program(corvana-e2e-${name} APP_CONFIG "${path}" ${no_check})
endfunction()

e2e_desktop_program(tray-off system_tray linux VALUE false)
e2e_desktop_program(fullscreen windows 0 fullscreen VALUE true)
e2e_desktop_program(shortcut windows 0 activation_shortcut VALUE [["Ctrl+Shift+P"]])
e2e_desktop_program(shortcut-lower-case windows 0 activation_shortcut VALUE [["ctrl+shift+p"]])
e2e_desktop_program(shortcut-spaced windows 0 activation_shortcut VALUE [["Ctrl + Shift + P"]])
# Texts that name no key combination, which the build-time check refuses.
e2e_desktop_program(shortcut-trailing-plus windows 0 activation_shortcut VALUE [["Ctrl+"]] NO_CONFIG_CHECK)
e2e_desktop_program(shortcut-two-keys windows 0 activation_shortcut VALUE [["Ctrl+A+B"]] NO_CONFIG_CHECK)
e2e_desktop_program(shortcut-modifier-last windows 0 activation_shortcut VALUE [["A+Ctrl"]] NO_CONFIG_CHECK)
e2e_desktop_program(shortcut-spaces windows 0 activation_shortcut VALUE [["   "]] NO_CONFIG_CHECK)
