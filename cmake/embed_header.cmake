# Script mode: writes OUTPUT, a C++ header that holds each of FILES as an inline
# constexpr std::string_view named by NAMES, in NAMESPACE. Bytes are written as
# numbers, so any content (quotes, NUL bytes) embeds unchanged.
# With PROGRAM set, the header also holds the asset store (ASSET_FILES under
# ASSET_ROOT) and `program_documents`, the program's ProgramDocuments, which takes
# the texts named app_config, shell_config, tray_image, toast_js, event_js, style_js
# and custom_js.

function(append_bytes variable name file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
  set(text "${${variable}}inline constexpr char k_${name}[] = {\n${bytes}'\\0'};\n")
  set(${variable} "${text}" PARENT_SCOPE)
  set(${name}_size ${size} PARENT_SCOPE)
endfunction()

set(text "// Generated at build time from the files it embeds; edit those instead.\n#pragma once\n\n")
if(PROGRAM)
  string(APPEND text "#include \"core/program_documents.h\"\n\n")
endif()
string(APPEND text "#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n")
foreach(name file IN ZIP_LISTS NAMES FILES)
  append_bytes(text ${name} "${file}")
  string(APPEND text "inline constexpr std::string_view ${name} { k_${name}, ${${name}_size} };\n\n")
endforeach()

if(PROGRAM)
  set(entries "")
  set(index 0)
  foreach(file IN LISTS ASSET_FILES)
    file(RELATIVE_PATH path "${ASSET_ROOT}" "${file}")
    append_bytes(text asset_${index} "${file}")
    string(APPEND entries "    { \"/${path}\", { k_asset_${index}, ${asset_${index}_size} } },\n")
    math(EXPR index "${index} + 1")
  endforeach()
  # One entry more than the store holds, so that an empty store is a valid array.
  string(APPEND text "inline constexpr Asset k_assets[] = {\n${entries}    { {}, {} },\n};\n\n")
  string(APPEND text "inline constexpr ProgramDocuments program_documents {
    .app_config = app_config,
    .shell_config = shell_config,
    .tray_image = tray_image,
    .assets = std::span<Asset const>(k_assets, ${index}),
    .page_scripts = { .toast = toast_js, .event = event_js, .style = style_js, .custom = custom_js },
};\n\n")
endif()
string(APPEND text "}\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
