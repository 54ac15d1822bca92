# quarn_embed(<target> <namespace> NAME <symbol> <file> [NAME <symbol> <file> ...])
# Generates a C++ source that holds each file as a std::string_view named
# <namespace>::<symbol>, and adds it to <target>. The source is regenerated only
# when one of the files changes, so the files stay plain .js and .json in the tree.
function(quarn_embed target namespace)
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
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DNAMESPACE=${namespace}"
            "-DNAMES=${names}" "-DFILES=${files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake"
    COMMENT "Embedding ${names} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()

# quarn_embed_assets(<target> <dir>)
# Embeds every file under <dir> (none when <dir> is empty) as the asset store that
# the program serves under its own origin: a table of paths and contents.
function(quarn_embed_assets target dir)
  set(files)
  if(dir)
    # Checked again at every build, so that a file added to the folder is served
    # without a new configure run.
    file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*")
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_assets.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DROOT=${dir}" "-DFILES=${files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake"
    COMMENT "Embedding the asset store of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
