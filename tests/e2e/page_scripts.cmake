# The end-to-end tests of the page scripts, and the two builds that only they use.
# Included at the end of tests/e2e/CMakeLists.txt, whose functions and documents it uses.

target_sources(e2e_tests PRIVATE
  page_keys_test.cpp
  page_links_test.cpp
  page_style_test.cpp
  page_support.cpp
  window_keys_test.cpp
)
target_compile_definitions(e2e_tests PRIVATE E2E_PAGE_FILES="${CMAKE_CURRENT_SOURCE_DIR}/pages"
  E2E_ACCESSIBLE_TEXTS="${CMAKE_CURRENT_SOURCE_DIR}/accessible_texts.py")

# The web shortcuts switched off in the window entry.
set(no_shortcuts_app "${CMAKE_CURRENT_BINARY_DIR}/config/corvana-e2e-no-shortcuts.app.json")
file(READ "${E2E_APP_CONFIG}" document)
string(JSON document SET "${document}" windows 0 disabled_web_shortcuts true)
e2e_write_document("${no_shortcuts_app}" "${document}")
quarn_add_test_program(corvana-e2e-no-shortcuts APP_CONFIG "${no_shortcuts_app}")

# The web application on the page scripts' exempt host, which a test serves as an
# outside site of its namespace, with the page bridge allowed there.
set(exempt_host_app "${CMAKE_CURRENT_BINARY_DIR}/config/corvana-e2e-exempt-host.app.json")
set(exempt_host_shell "${CMAKE_CURRENT_BINARY_DIR}/config/corvana-e2e-exempt-host.shell.json")
file(READ "${E2E_APP_CONFIG}" document)
string(JSON document SET "${document}" windows 0 url "\"https://www.example.org:8443/exempt.html\"")
e2e_write_document("${exempt_host_app}" "${document}")
file(READ "${E2E_SHELL_CONFIG}" document)
string(JSON document SET "${document}" shell remote_access 0 domain "\"www.example.org\"")
e2e_write_document("${exempt_host_shell}" "${document}")
quarn_add_test_program(corvana-e2e-exempt-host APP_CONFIG "${exempt_host_app}" SHELL_CONFIG "${exempt_host_shell}")
