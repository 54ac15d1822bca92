# The demo program of scripts/run.sh, exactly as it is built there.
# Included by CMakeLists.txt.
target_sources(e2e_tests PRIVATE demo_test.cpp)
target_compile_definitions(e2e_tests PRIVATE
  "E2E_PROGRAM_CORVANA_DEMO=\"$<TARGET_FILE:corvana-demo>\""
  "E2E_APP_CONFIG_CORVANA_DEMO=\"${PROJECT_SOURCE_DIR}/demo/app.json\""
  "E2E_SHELL_CONFIG_CORVANA_DEMO=\"${PROJECT_SOURCE_DIR}/demo/shell.json\""
  "E2E_DEMO_SERVED=\"${PROJECT_SOURCE_DIR}/demo/served\"")
add_dependencies(e2e_tests corvana-demo)
