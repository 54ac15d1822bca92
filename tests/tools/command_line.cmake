# Script mode: runs the program (PROGRAM) with each command line of the table and
# checks its output streams and exit status, then that the manual page (MAN_PAGE)
# describes every option the usage lists.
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
  string(FIND "${man}" ".B ${man_option}\n" found)
  if(found EQUAL -1)
    set(failures "${failures}\nthe manual page has no entry `.B ${man_option}`")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "the command line misbehaved:${failures}")
endif()
