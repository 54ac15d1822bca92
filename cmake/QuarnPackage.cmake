# The Debian package of the build (scripts/package.sh makes it with `cpack`): the
# program, its desktop entry, icons and metainfo (install component "program") and the
# package's own documents (component "debian"). The config check tool stays out, so
# that the packages of two wrappers install side by side.
#
# The package is named by the product name in lower case, versioned by the shell
# config, and depends on the libraries the program links, as dpkg-shlibdeps finds them.

set(CPACK_PACKAGE_CONTACT "Quarn template maintainers <maintainers@quarn.invalid>"
  CACHE STRING "Maintainer of the Debian package")

# The documents Debian asks of every package, installed only into the package.
set(doc_dir "share/doc/${QUARN_PACKAGE_NAME}")
set(package_docs "${PROJECT_BINARY_DIR}/package-docs")
string(TIMESTAMP QUARN_YEAR "%Y" UTC)
string(TIMESTAMP QUARN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${PROJECT_SOURCE_DIR}/data/copyright.in" "${package_docs}/copyright" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/data/changelog.in" "${package_docs}/changelog" @ONLY)
# Compressed without a name or time in the header, so that two builds give the same bytes.
execute_process(COMMAND gzip -9nc "${package_docs}/changelog"
  OUTPUT_FILE "${package_docs}/changelog.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not compress the package's changelog")
endif()
install(FILES "${package_docs}/copyright" "${package_docs}/changelog.gz"
  DESTINATION "${doc_dir}" COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${QUARN_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${QUARN_VERSION}")
# Debian's synopsis starts without an article: "Mail client", not "A mail client".
string(REGEX REPLACE "^([Aa]n?|[Tt]he) +" "" synopsis "${QUARN_DESCRIPTION}")
string(SUBSTRING "${synopsis}" 0 1 first)
string(SUBSTRING "${synopsis}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${first}${rest}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};program;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# https needs the TLS backend of GLib, which no library names, and downloads need
# libcurl, which the program loads only when the first one starts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking, libcurl4")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description, below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${QUARN_PRODUCT_NAME} shows one web application in a window of its own, with a tray
icon, a system-wide show and hide key, per-site zoom, and downloads that never
overwrite a file.")
include(CPack)
