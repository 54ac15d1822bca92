# Script mode: runs quarn-config-check (TOOL) on documents written into WORK and
# checks its output streams and exit status, which the build and users rely on.
file(MAKE_DIRECTORY "${WORK}")
set(window [=[{"url":"https://corvana.example","hide_title_bar":true,"fullscreen":false,"width":1024.5,"height":780,"resizable":true,"url_type":"web","always_on_top":false,"dark_mode":false,"disabled_web_shortcuts":false,"activation_shortcut":"Ctrl+K"}]=])
set(rest [=["user_agent":["m","l","w"],"system_tray":[false,true,true]}]=])

set(failures "")
# expect(<name> <document or "-" for a missing file> <status> <stdout> <stderr>)
function(expect name document status stdout stderr)
  set(path "${WORK}/${name}.json")
  if(document STREQUAL "-")
    file(REMOVE "${path}")
  else()
    file(WRITE "${path}" "${document}")
  endif()
  execute_process(COMMAND "${TOOL}" "${path}" RESULT_VARIABLE got_status OUTPUT_VARIABLE got_stdout
                  ERROR_VARIABLE got_stderr)
  if(NOT got_status STREQUAL status OR NOT got_stdout STREQUAL stdout OR NOT got_stderr MATCHES "${stderr}")
    set(failures "${failures}\n${name}: status ${got_status}\n  stdout: ${got_stdout}\n  stderr: ${got_stderr}"
        PARENT_SCOPE)
  endif()
endfunction()

expect(valid "{\"windows\":[${window}],${rest}" 0
  "window.quarnConfig = {\"url\":\"https://corvana.example\",\"hide_title_bar\":true,\"fullscreen\":false,\"width\":1024.5,\"height\":780.0,\"resizable\":true,\"url_type\":\"web\",\"always_on_top\":false,\"dark_mode\":false,\"disabled_web_shortcuts\":false,\"activation_shortcut\":\"Ctrl+K\"}\n"
  "^$")
expect(fatal "{\"windows\":[${window}],${rest} x" 1 ""
  "^Failed to parse quarn config: trailing characters at line 1 column 313\n$")
expect(no_window "{\"windows\":[],${rest}" 1 "" "^At least one window configuration is required\n$")
expect(missing "-" 2 "" "^quarn-config-check: cannot read .*missing.json: No such file or directory\n$")

execute_process(COMMAND "${TOOL}" RESULT_VARIABLE got_status OUTPUT_QUIET ERROR_VARIABLE got_stderr)
if(NOT got_status STREQUAL 2 OR NOT got_stderr MATCHES "^usage: quarn-config-check FILE")
  set(failures "${failures}\nno argument: status ${got_status}, stderr: ${got_stderr}")
endif()

if(failures)
  message(FATAL_ERROR "quarn-config-check misbehaved:${failures}")
endif()
