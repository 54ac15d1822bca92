# Script mode: runs the program (PROGRAM) with each command line of the table and
# checks its output streams and exit status, then that the manual page (MAN_PAGE)
# describes every option the usage lists, then --autostart in a folder of its own
# (WORK): the entry a copy of the program at an awkward path writes, which the
# desktop's launcher reads back as that path, and its removal.
set(failures "")
# expect(<name> <status> <stdout regex> <stderr regex> <arguments>...)
function(expect name status stdout stderr)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} RESULT_VARIABLE got_status OUTPUT_VARIABLE got_stdout
                  ERROR_VARIABLE got_stderr TIMEOUT 20)
  if(NOT got_status STREQUAL status OR NOT got_stdout MATCHES "${stdout}" OR NOT got_stderr MATCHES "${stderr}")
    set(failures "${failures}\n${name}: status ${got_status}\n  stdout: ${got_stdout}\n  stderr: ${got_stderr}"
        PARENT_SCOPE)
  endif()
endfunction()

cmake_path(GET PROGRAM FILENAME program)
set(usage "Usage: ${program} \\[OPTION\\]\n")
expect(help 0 "^${usage}Shows ${PRODUCT} in a window.*  --forget-site-permissions +forget every answer.*  --help .*  --version " "^$" --help)
expect(version 0 "^${PRODUCT} ${VERSION}\n$" "^$" --version)
expect(unknown 2 "^$" "^${program}: unknown option `--bogus`\n${usage}" --bogus)
expect(short_help 2 "^$" "^${program}: unknown option `-h`\n${usage}" -h)
expect(an_address 2 "^$" "^${program}: unknown option `https://corvana.example`\n${usage}" https://corvana.example)
expect(two_options 2 "^$" "^${program}: one option at most: `--version` is one too many\n${usage}" --help --version)
expect(autostart_alone 2 "^$" "^${program}: `--autostart` takes `on` or `off`\n${usage}" --autostart)
expect(autostart_other 2 "^$" "^${program}: `--autostart` takes `on` or `off`, not `yes`\n${usage}" --autostart yes)
expect(hidden_with_more 2 "^$" "^${program}: one option at most: `--help` is one too many\n${usage}" --hidden --help)

# Every option of the usage has its entry in the manual page.
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help)
string(REGEX MATCHALL "\n  --[a-z-]+" options "${help}")
file(READ "${MAN_PAGE}" man)
if(NOT options)
  set(failures "${failures}\nthe usage lists no options")
endif()
foreach(option IN LISTS options)
  string(STRIP "${option}" option)
  string(REPLACE "-" "\\-" man_option "${option}")
  # The name alone, or with what it takes.
  string(FIND "${man}" ".B ${man_option}\n" alone)
  string(FIND "${man}" ".B ${man_option} " with_value)
  if(alone EQUAL -1 AND with_value EQUAL -1)
    set(failures "${failures}\nthe manual page has no entry `.B ${man_option}`")
  endif()
endforeach()

# --autostart on, run through a link to a copy of the program in a folder whose name
# holds every character that the Exec key must quote or escape.
execute_process(COMMAND rm -rf "${WORK}")
set(config "${WORK}/config")
set(odd "${WORK}/it's a \"place\" $HOME `id` & back\\slash")
set(entry "${config}/autostart/${IDENTIFIER}.desktop")
# CMake's own file commands read a backslash as a folder separator.
execute_process(COMMAND mkdir -p "${odd}" "${WORK}/bin")
execute_process(COMMAND cp "${PROGRAM}" "${odd}/${program}")
execute_process(COMMAND ln -s "${odd}/${program}" "${WORK}/bin/${program}")
function(autostart value stdout)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XDG_CONFIG_HOME=${config}" "${WORK}/bin/${program}"
                  --autostart ${value} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT status EQUAL 0 OR NOT out MATCHES "${stdout}" OR NOT err STREQUAL "")
    set(failures "${failures}\n--autostart ${value}: status ${status}\n  stdout: ${out}\n  stderr: ${err}"
        PARENT_SCOPE)
  endif()
endfunction()

autostart(off "was not set to start at login: there was nothing to remove\n$")
autostart(on "starts at login from now on")
if(NOT EXISTS "${entry}")
  set(failures "${failures}\n--autostart on wrote no ${entry}")
else()
  execute_process(COMMAND desktop-file-validate "${entry}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "")
    set(failures "${failures}\nthe autostart entry is no valid desktop entry: ${out}")
  endif()
  # The launcher runs what the entry says: a stand-in at the program's path tells
  # which file it is and the arguments it got.
  file(WRITE "${WORK}/stand-in" "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"${WORK}/launched\"\n")
  execute_process(COMMAND cp "${WORK}/stand-in" "${odd}/${program}")
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY gio launch "${entry}" RESULT_VARIABLE status
                  ERROR_VARIABLE err TIMEOUT 20)
  foreach(wait RANGE 50)
    if(EXISTS "${WORK}/launched")
      break()
    endif()
    execute_process(COMMAND sleep 0.1)
  endforeach()
  set(launched "")
  if(EXISTS "${WORK}/launched")
    file(READ "${WORK}/launched" launched)
  endif()
  if(NOT launched STREQUAL "${odd}/${program}\n--hidden\n")
    set(failures "${failures}\nthe launcher ran `${launched}` from the entry (gio: ${status} ${err})")
  endif()
  execute_process(COMMAND cp "${PROGRAM}" "${odd}/${program}")
endif()
autostart(off "no longer starts at login: .* is removed\n$")
if(EXISTS "${entry}")
  set(failures "${failures}\n--autostart off left ${entry}")
endif()
autostart(off "was not set to start at login")

if(failures)
  message(FATAL_ERROR "the command line misbehaved:${failures}")
endif()
