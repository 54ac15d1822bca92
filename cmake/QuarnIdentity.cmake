# quarn_read_identity(<shell config>)
# Reads a build's identity from its shell config into the caller's scope:
# QUARN_PRODUCT_NAME, QUARN_IDENTIFIER, QUARN_VERSION, QUARN_DESCRIPTION (the product
# name when the document has none) and QUARN_PACKAGE_NAME (the product name as a
# Debian package name: lower case, runs of other characters as one '-').
#
# The identifier names the installed program, its desktop entry, its icons and its
# window-state folder, so that two wrapped sites install side by side; it must be
# usable as a file name everywhere, hence the reverse-DNS form is required.
function(quarn_read_identity shell_config)
  file(READ "${shell_config}" shell_json)
  set(keys product_name identifier version)
  foreach(key IN LISTS keys)
    string(JSON value ERROR_VARIABLE error GET "${shell_json}" package ${key})
    if(error OR value STREQUAL "")
      message(FATAL_ERROR "${shell_config}: the \"package\" section needs a \"${key}\" text")
    endif()
    set(${key} "${value}")
  endforeach()
  string(JSON description ERROR_VARIABLE no_description GET "${shell_json}" package description)
  if(no_description OR description STREQUAL "")
    set(description "${product_name}")
  endif()
  if(NOT identifier MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "${shell_config}: the identifier \"${identifier}\" is not a reverse domain "
      "name such as com.example.mail (two or more parts joined by dots, each starting with a "
      "letter and holding only letters, digits, '-' and '_')")
  endif()
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+")
    message(FATAL_ERROR "${shell_config}: the version \"${version}\" is not of the form 1.2.3")
  endif()
  string(TOLOWER "${product_name}" package_name)
  string(REGEX REPLACE "[^a-z0-9]+" "-" package_name "${package_name}")
  string(REGEX REPLACE "^-+|-+$" "" package_name "${package_name}")
  if(NOT package_name MATCHES "^[a-z0-9][a-z0-9-]+$")
    message(FATAL_ERROR "${shell_config}: the product name \"${product_name}\" needs at least two "
      "letters or digits, to name the package")
  endif()

  set(QUARN_PRODUCT_NAME "${product_name}" PARENT_SCOPE)
  set(QUARN_IDENTIFIER "${identifier}" PARENT_SCOPE)
  set(QUARN_VERSION "${version}" PARENT_SCOPE)
  set(QUARN_DESCRIPTION "${description}" PARENT_SCOPE)
  set(QUARN_PACKAGE_NAME "${package_name}" PARENT_SCOPE)
endfunction()
