# quarn_add_windows_resources(<target> <shell config>)
# An OBJECT library <target> with the Windows executable's resources, made from the
# build's shell config: the application icon group (16, 24, 32, 48, 64, 128 and 256
# pixels, 32 bits per pixel, built by icotool from the square 8-bit RGBA PNGs among the
# config's bundle icons), the version resource (the product name and version of the
# config's package section, language neutral, code page 1200) and the manifest
# (common controls 6, per-monitor DPI awareness, UTF-8 as the active code page).
# Needs the RC language (enable_language(RC)) and icotool (Debian's icoutils).
set(QUARN_RESOURCE_TEMPLATES "${CMAKE_CURRENT_LIST_DIR}/../src/platform/win32/resources")

function(quarn_add_windows_resources target shell_config)
  find_program(QUARN_ICOTOOL icotool NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QUARN_ICOTOOL)
    message(FATAL_ERROR "icotool is needed for the executable's icon: run scripts/deps.sh --windows")
  endif()
  quarn_read_identity("${shell_config}")

  # The icon images: the square PNGs of the wanted sizes among the bundle icons,
  # which are named relative to the config's folder. A size that is missing is an
  # error: an icon scaled here would look worse than one drawn for its size.
  get_filename_component(config_dir "${shell_config}" DIRECTORY)
  file(READ "${shell_config}" shell_json)
  string(JSON count ERROR_VARIABLE error LENGTH "${shell_json}" bundle icons)
  if(error)
    message(FATAL_ERROR "${shell_config}: no \"bundle\" \"icons\" list for the executable's icon")
  endif()
  set(sizes 16 24 32 48 64 128 256)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON icon GET "${shell_json}" bundle icons ${index})
      if(NOT icon MATCHES "\\.png$")
        continue()
      endif()
      set(path "${config_dir}/${icon}")
      if(NOT EXISTS "${path}")
        message(FATAL_ERROR "${shell_config}: the bundle icon ${icon} does not exist")
      endif()
      # The PNG signature and the IHDR chunk: width, height, bit depth, colour type.
      file(READ "${path}" header LIMIT 26 HEX)
      if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452")
        message(FATAL_ERROR "${path} is not a PNG image")
      endif()
      string(SUBSTRING "${header}" 32 8 width_hex)
      string(SUBSTRING "${header}" 40 8 height_hex)
      string(SUBSTRING "${header}" 48 4 format)
      math(EXPR width "0x${width_hex}")
      math(EXPR height "0x${height_hex}")
      if(NOT width EQUAL height OR NOT width IN_LIST sizes OR DEFINED image_${width})
        continue()
      endif()
      if(NOT format STREQUAL "0806")
        message(FATAL_ERROR "${path}: the icon images must be 8-bit RGBA PNGs, for 32 bits per pixel")
      endif()
      set(image_${width} "${path}")
    endforeach()
  endif()
  set(images)
  set(missing)
  foreach(size IN LISTS sizes)
    if(DEFINED image_${size})
      list(APPEND images "${image_${size}}")
    else()
      list(APPEND missing ${size})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "${shell_config}: the bundle icons need a square 8-bit RGBA PNG of each size "
      "of the executable's icon (16, 24, 32, 48, 64, 128 and 256 pixels); missing: ${missing}")
  endif()

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(QUARN_RC_ICON "${out}/program.ico")
  add_custom_command(OUTPUT "${QUARN_RC_ICON}"
    COMMAND "${QUARN_ICOTOOL}" --create --output "${QUARN_RC_ICON}" ${images}
    DEPENDS ${images}
    COMMENT "Building the executable's icon"
    VERBATIM)

  # Fixed versions hold four numbers of 16 bits: major, minor, patch and 0.
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _ "${QUARN_VERSION}")
  foreach(part 1 2 3)
    if(CMAKE_MATCH_${part} GREATER 65535)
      message(FATAL_ERROR "${shell_config}: the version ${QUARN_VERSION} has a part above 65535")
    endif()
  endforeach()
  set(QUARN_RC_FIXED_VERSION "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
  set(QUARN_RC_FIXED_VERSION_DOTS "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0")
  # Resource strings double their quotes.
  string(REPLACE "\"" "\"\"" QUARN_RC_PRODUCT_NAME "${QUARN_PRODUCT_NAME}")
  string(REPLACE "\"" "\"\"" QUARN_RC_VERSION "${QUARN_VERSION}")
  set(QUARN_RC_IDENTIFIER "${QUARN_IDENTIFIER}")
  set(QUARN_RC_MANIFEST "${out}/program.manifest")
  configure_file("${QUARN_RESOURCE_TEMPLATES}/program.manifest.in" "${QUARN_RC_MANIFEST}" @ONLY)
  configure_file("${QUARN_RESOURCE_TEMPLATES}/program.rc.in" "${out}/program.rc" @ONLY)

  add_library(${target} OBJECT "${out}/program.rc")
  set_source_files_properties("${out}/program.rc" PROPERTIES
    OBJECT_DEPENDS "${QUARN_RC_ICON};${QUARN_RC_MANIFEST}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${shell_config}" "${QUARN_RESOURCE_TEMPLATES}/program.rc.in"
    "${QUARN_RESOURCE_TEMPLATES}/program.manifest.in")
endfunction()
