# quarn_add_program(<target> APP_CONFIG <file> SHELL_CONFIG <file> [ASSET_DIR <dir>]
#                   [NO_CONFIG_CHECK])
# One wrapper program: the shared code with one pair of configuration documents
# (and, optionally, the front-end files of its asset store) built in. The app config
# is checked at build time, so a bad document fails the build instead of a start;
# only test programs that show how a start fails skip the check.
function(quarn_add_program target)
  cmake_parse_arguments(PROGRAM "NO_CONFIG_CHECK" "APP_CONFIG;SHELL_CONFIG;ASSET_DIR" "" ${ARGN})
  add_executable(${target})
  # The tray image travels inside the program, so that a build runs from anywhere;
  # its path in the shell config is relative to the config's folder.
  file(READ "${PROGRAM_SHELL_CONFIG}" shell_json)
  string(JSON tray_icon GET "${shell_json}" shell tray_icon)
  cmake_path(GET PROGRAM_SHELL_CONFIG PARENT_PATH shell_config_dir)
  cmake_path(ABSOLUTE_PATH tray_icon BASE_DIRECTORY "${shell_config_dir}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROGRAM_SHELL_CONFIG}")
  quarn_embed(${target} quarn::embedded
    NAME app_config "${PROGRAM_APP_CONFIG}"
    NAME shell_config "${PROGRAM_SHELL_CONFIG}"
    NAME tray_icon "${tray_icon}")
  quarn_embed_assets(${target} "${PROGRAM_ASSET_DIR}")
  target_link_libraries(${target} PRIVATE corvana_main)
  if(PROGRAM_NO_CONFIG_CHECK)
    return()
  endif()

  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.config-checked")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND quarn-config-check "${PROGRAM_APP_CONFIG}" > "${stamp}"
    DEPENDS quarn-config-check "${PROGRAM_APP_CONFIG}"
    COMMENT "Checking the app config of ${target}"
    VERBATIM)
  add_custom_target(${target}-config-check DEPENDS "${stamp}")
  add_dependencies(${target} ${target}-config-check)
endfunction()
