# quarn_add_program(<target> APP_CONFIG <file> SHELL_CONFIG <file> [ASSET_DIR <dir>]
#                   [NO_CONFIG_CHECK])
# One wrapper program: the shared code with the documents of one program built in (its
# pair of configuration documents, its tray image and, optionally, the front-end files
# of its asset store), handed to start-up by the few lines of the platform's main. The
# app config is checked at build time, so that a bad document fails the build instead
# of a start; only test programs that show how a start fails skip the check.
function(quarn_add_program target)
  cmake_parse_arguments(PROGRAM "NO_CONFIG_CHECK" "APP_CONFIG;SHELL_CONFIG;ASSET_DIR" "" ${ARGN})
  add_executable(${target} "${PROJECT_SOURCE_DIR}/src/platform/gtk/main.cpp")
  quarn_program_documents(${target} APP_CONFIG "${PROGRAM_APP_CONFIG}" SHELL_CONFIG "${PROGRAM_SHELL_CONFIG}"
    ASSET_DIR "${PROGRAM_ASSET_DIR}")
  target_link_libraries(${target} PRIVATE corvana_gtk)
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
