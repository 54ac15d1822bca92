# Script mode: runs quarn-config-check (TOOL) on documents written into WORK and
# checks its output streams and exit status, which the build and users rely on.
file(MAKE_DIRECTORY "${WORK}")
set(window [=[{"url":"https://corvana.example","hide_title_bar":true,"fullscreen":false,"width":1024.5,"height":780,"resizable":true,"url_type":"web","always_on_top":false,"dark_mode":false,"disabled_web_shortcuts":false,"activation_shortcut":"Ctrl+K"}]=])
set(rest [=["user_agent":["m","l","w"],"system_tray":[false,true,true]}]=])
set(valid_line [=[window.quarnConfig = {"url":"https://corvana.example","hide_title_bar":true,"fullscreen":false,"width":1024.5,"height":780.0,"resizable":true,"url_type":"web","always_on_top":false,"dark_mode":false,"disabled_web_shortcuts":false,"activation_shortcut":"Ctrl+K"}]=])

# The document with the window entry changed: pairs of text to replace and replacement.
function(document out)
  set(entry "${window}")
  while(ARGN)
    list(POP_FRONT ARGN from to)
    string(REPLACE "${from}" "${to}" entry "${entry}")
  endwhile()
  set(${out} "{\"windows\":[${entry}],${rest}" PARENT_SCOPE)
endfunction()

set(failures "")
# expect(<name> <document or "-" for a missing file> <status> <stdout> <stderr>)
# <stderr> is a regular expression in which FILE stands for the document's path.
function(expect name document status stdout stderr)
  set(path "${WORK}/${name}.json")
  if(document STREQUAL "-")
    file(REMOVE "${path}")
  else()
    file(WRITE "${path}" "${document}")
  endif()
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" path_pattern "${path}")
  string(REPLACE "FILE" "${path_pattern}" stderr "${stderr}")
  execute_process(COMMAND "${TOOL}" "${path}" RESULT_VARIABLE got_status OUTPUT_VARIABLE got_stdout
                  ERROR_VARIABLE got_stderr)
  if(NOT got_status STREQUAL status OR NOT got_stdout STREQUAL stdout OR NOT got_stderr MATCHES "${stderr}")
    set(failures "${failures}\n${name}: status ${got_status}\n  stdout: ${got_stdout}\n  stderr: ${got_stderr}"
        PARENT_SCOPE)
  endif()
endfunction()

document(valid)
expect(valid "${valid}" 0 "${valid_line}\n" "^$")
expect(fatal "${valid} x" 1 ""
  "^FILE:1:313: error: Failed to parse quarn config: trailing characters\n$")
expect(no_window "{\"windows\":[],${rest}" 1 ""
  "^FILE:1:12: error: At least one window configuration is required\n$")

# What the reader accepts but start-up refuses: each fault is named at its value.
document(refused "\"Ctrl+K\"" "\"Ctrl+Shfit+H\"" "\"web\"" "\"Web\"" "1024.5" "1e400" "780" "-5")
expect(refused "${refused}" 1 ""
  "^FILE:1:95: error: width must be from 1 to 16384 logical pixels, not inf
FILE:1:110: error: height must be from 1 to 16384 logical pixels, not -5
FILE:1:141: error: url type can only be web or local
FILE:1:240: error: Error registering global evoke shortcuts!: `Shfit` is neither a modifier nor a key\n$")

# A web url the window can't show, whatever its scheme's case.
document(ftp "\"https://corvana.example\"" "\"FTP://example.com\"")
expect(ftp "${ftp}" 1 ""
  "^FILE:1:20: error: Failed to build window: web url \"FTP://example.com\" must be an http or https address, not ftp\n$")
# A record of the wrong kind is named by its members, as the document writes them.
expect(user_agent_text "{\"windows\":[${window}],\"user_agent\":\"ua\",\"system_tray\":[false,true,true]}" 1 ""
  "^FILE:1:[0-9]+: error: Failed to parse quarn config: invalid type: string \"ua\", expected an object with the members linux, windows and macos\n$")

# Warnings go to stderr and keep the check passing, so that the build goes on.
document(warned "\"https://corvana.example\"" "\"corvana.example\"" "\"resizable\"" "\"widht\":1,\"resizable\"")
expect(warned "${warned}" 0
  "window.quarnConfig = {\"url\":\"corvana.example\",\"hide_title_bar\":true,\"fullscreen\":false,\"width\":1024.5,\"height\":780.0,\"resizable\":true,\"url_type\":\"web\",\"always_on_top\":false,\"dark_mode\":false,\"disabled_web_shortcuts\":false,\"activation_shortcut\":\"Ctrl+K\"}\n"
  "^FILE:1:20: warning: web url \"corvana.example\" has no scheme: did you mean \"https://corvana.example\"\\?
FILE:1:[0-9]+: warning: unknown key \"widht\" is ignored: did you mean \"width\"\\?\n$")
# A misspelt required key: the missing member and the likely cause.
document(misspelt "\"width\"" "\"widht\"")
expect(misspelt "${misspelt}" 1 ""
  "^FILE:1:[0-9]+: warning: unknown key \"widht\" is ignored: did you mean \"width\"\\?
FILE:1:[0-9]+: error: Failed to parse quarn config: missing field `width`\n$")

expect(missing "-" 2 "" "^quarn-config-check: cannot read FILE: No such file or directory\n$")

execute_process(COMMAND "${TOOL}" RESULT_VARIABLE got_status OUTPUT_QUIET ERROR_VARIABLE got_stderr)
if(NOT got_status STREQUAL 2 OR NOT got_stderr MATCHES "^usage: quarn-config-check FILE")
  set(failures "${failures}\nno argument: status ${got_status}, stderr: ${got_stderr}")
endif()

if(failures)
  message(FATAL_ERROR "quarn-config-check misbehaved:${failures}")
endif()
