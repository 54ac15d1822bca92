# quarn_add_program(<target> APP_CONFIG <file> SHELL_CONFIG <file> [ASSET_DIR <dir>]
#                   [OUTPUT_NAME <name>] [NO_CONFIG_CHECK])
# One wrapper program: the shared code with the documents of one program built in (its
# pair of configuration documents, its tray image and, optionally, the front-end files
# of its asset store), handed to start-up by the few lines of the platform's main, with
# its web process extension where it looks for it, ../lib/<file name>/web-extensions
# from its folder (platform/gtk/web_process_extension.h). The app config is checked at
# build time, so that a bad document fails the build instead of a start; only test
# programs that show how a start fails skip the check.
#
# On Windows the program is a GUI executable (<target>.exe, with the resources of
# corvana_win32_resources) and WebView2Loader.dll is copied beside it. The cross build
# has no host tool to check the app config with: the Linux build of the same
# documents checks them.
function(quarn_add_program target)
  cmake_parse_arguments(PROGRAM "NO_CONFIG_CHECK" "APP_CONFIG;SHELL_CONFIG;ASSET_DIR;OUTPUT_NAME" "" ${ARGN})
  if(NOT PROGRAM_OUTPUT_NAME)
    set(PROGRAM_OUTPUT_NAME "${target}")
  endif()
  if(WIN32)
    add_executable(${target} WIN32 "${PROJECT_SOURCE_DIR}/src/platform/win32/main.cpp")
    target_link_options(${target} PRIVATE -municode)
    target_link_libraries(${target} PRIVATE corvana_win32 corvana_win32_resources)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CORVANA_WEBVIEW2_LOADER}" "$<TARGET_FILE_DIR:${target}>"
      VERBATIM)
  else()
    add_executable(${target} "${PROJECT_SOURCE_DIR}/src/platform/gtk/main.cpp")
    target_link_libraries(${target} PRIVATE corvana_gtk)

    get_filename_component(extension_dir
      "${CMAKE_CURRENT_BINARY_DIR}/../lib/${PROGRAM_OUTPUT_NAME}/web-extensions" ABSOLUTE)
    add_custom_command(
      OUTPUT "${extension_dir}/libquarn-files.so"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${extension_dir}"
      COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:corvana_web_extension>" "${extension_dir}/libquarn-files.so"
      DEPENDS corvana_web_extension
      COMMENT "Putting the web process extension beside ${target}"
      VERBATIM)
    add_custom_target(${target}-web-extension DEPENDS "${extension_dir}/libquarn-files.so")
    add_dependencies(${target} ${target}-web-extension)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME "${PROGRAM_OUTPUT_NAME}")
  quarn_program_documents(${target} APP_CONFIG "${PROGRAM_APP_CONFIG}" SHELL_CONFIG "${PROGRAM_SHELL_CONFIG}"
    ASSET_DIR "${PROGRAM_ASSET_DIR}")
  if(PROGRAM_NO_CONFIG_CHECK OR WIN32)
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
