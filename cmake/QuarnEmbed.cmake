# Files built into the code, kept as plain .js, .json, .css and images in the tree. Each
# function generates a header for one target, in a folder of that target's own, which
# the target and its users include as "generated/<header>". The header is remade only
# when a file it holds changes.

# The folder of the target's generated headers, on its include path; the header is a
# source of the target, so that it exists before anything of the target compiles.
function(quarn_generated_header target header output_variable)
  set(root "${CMAKE_CURRENT_BINARY_DIR}/${target}.generated")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
  target_sources(${target} PRIVATE "${root}/generated/${header}")
  set(${output_variable} "${root}/generated/${header}" PARENT_SCOPE)
endfunction()

# quarn_embed(<target> <header> <namespace> NAME <symbol> <file> [NAME <symbol> <file> ...])
# Generates "generated/<header>", which holds each file as an inline constexpr
# std::string_view <namespace>::<symbol>.
function(quarn_embed target header namespace)
  set(args ${ARGN})
  set(names)
  set(files)
  while(args)
    list(POP_FRONT args keyword symbol file)
    if(NOT keyword STREQUAL "NAME")
      message(FATAL_ERROR "quarn_embed: expected NAME <symbol> <file>")
    endif()
    list(APPEND names ${symbol})
    list(APPEND files ${file})
  endwhile()
  quarn_generated_header(${target} "${header}" output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DNAMESPACE=${namespace}"
            "-DNAMES=${names}" "-DFILES=${files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_header.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/embed_header.cmake"
    COMMENT "Embedding ${names} into ${target}"
    VERBATIM)
endfunction()

# quarn_program_documents(<target> APP_CONFIG <file> SHELL_CONFIG <file> [ASSET_DIR <dir>])
# Generates "generated/program_documents.h", which holds
# quarn::generated::program_documents: the ProgramDocuments of one program (its two
# configuration documents, the tray image the shell config names, every file under
# ASSET_DIR as its asset store, and the page scripts every build shares).
# The style script keeps its style sheets in .css files of their own; the script that
# programs embed is page/style.js with their texts in the places it marks. Made at
# configure time, and made again whenever one of the three files changes.
function(quarn_fill_style_script output)
  set(page "${PROJECT_SOURCE_DIR}/page")
  file(READ "${page}/style.js" script)
  set(placeholders CONTENT_STYLE_SHEET TOP_PADDING_STYLE_SHEET)
  set(sheets style-content.css style-top-padding.css)
  foreach(placeholder sheet IN ZIP_LISTS placeholders sheets)
    file(READ "${page}/${sheet}" css)
    # The sheet lands inside a template literal: these would end it or run code.
    if(css MATCHES "[`\\\\]|\\$\\{")
      message(FATAL_ERROR "page/${sheet} holds a backtick, a backslash or \"\${\"")
    endif()
    string(REPLACE "@${placeholder}@" "${css}" script "${script}")
  endforeach()
  # Written through a copy that touches the output only when it changed, so that an
  # unchanged script rebuilds nothing.
  file(WRITE "${output}.new" "${script}")
  configure_file("${output}.new" "${output}" COPYONLY)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${page}/style.js" "${page}/style-content.css" "${page}/style-top-padding.css")
endfunction()
set(QUARN_STYLE_SCRIPT "${PROJECT_BINARY_DIR}/page/style.js")
quarn_fill_style_script("${QUARN_STYLE_SCRIPT}")

function(quarn_program_documents target)
  cmake_parse_arguments(DOCUMENTS "" "APP_CONFIG;SHELL_CONFIG;ASSET_DIR" "" ${ARGN})
  # The tray image's path in the shell config is relative to the config's folder.
  file(READ "${DOCUMENTS_SHELL_CONFIG}" shell_json)
  string(JSON tray_image GET "${shell_json}" shell tray_icon)
  cmake_path(GET DOCUMENTS_SHELL_CONFIG PARENT_PATH shell_config_dir)
  cmake_path(ABSOLUTE_PATH tray_image BASE_DIRECTORY "${shell_config_dir}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DOCUMENTS_SHELL_CONFIG}")

  set(names app_config shell_config tray_image toast_js event_js style_js custom_js)
  set(files "${DOCUMENTS_APP_CONFIG}" "${DOCUMENTS_SHELL_CONFIG}" "${tray_image}"
    "${PROJECT_SOURCE_DIR}/page/toast.js" "${PROJECT_SOURCE_DIR}/page/event.js"
    "${QUARN_STYLE_SCRIPT}" "${PROJECT_SOURCE_DIR}/page/custom.js")
  set(assets)
  if(DOCUMENTS_ASSET_DIR)
    # Checked again at every build, so that a file added to the folder is served
    # without a new configure run.
    file(GLOB_RECURSE assets LIST_DIRECTORIES false CONFIGURE_DEPENDS "${DOCUMENTS_ASSET_DIR}/*")
  endif()
  quarn_generated_header(${target} program_documents.h output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" -DNAMESPACE=quarn::generated -DPROGRAM=ON
            "-DNAMES=${names}" "-DFILES=${files}"
            "-DASSET_ROOT=${DOCUMENTS_ASSET_DIR}" "-DASSET_FILES=${assets}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_header.cmake"
    DEPENDS ${files} ${assets} "${PROJECT_SOURCE_DIR}/cmake/embed_header.cmake"
    COMMENT "Embedding the documents of ${target}"
    VERBATIM)
endfunction()
