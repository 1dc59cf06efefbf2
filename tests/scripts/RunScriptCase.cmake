# Runs one script with tkvhost and compares what it did with what it is expected to do.
#   TKVHOST   the tkvhost program
#   SCRIPT    the script. A first line "' options: ..." gives options for `tkvhost run`, which
#             always runs with --check-leaks here.
#   EXPECTED  the expectation file: the standard output, then optionally
#                 --- stderr
#                 the standard error (without this part, standard error must stay empty)
#                 --- exit N
#             (without an exit line the status must be 0)
#   FILES     optional: a folder of files the script must write, byte for byte
#   WORK_DIR  a scratch folder, emptied first: the script runs there under its own file name, so
#             that messages name it "NAME.rbs:LINE:COLUMN" and files it writes land there
#   SUBCOMMAND optional: run (the default), or repl to give the script as the standard input of
#             `tkvhost repl`, line by line as if typed
# A difference in the output is shown as a unified diff (expected lines "-", actual lines "+").
# With the environment variable TKV_UPDATE_EXPECTED set to 1, the case passes and EXPECTED, and
# the files in FILES that the script wrote, are rewritten from what the script did instead; each
# file rewritten is listed in WORK_DIR-compare/updated.txt (`./tkv update-expected` runs this).
foreach(var TKVHOST SCRIPT EXPECTED WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunScriptCase.cmake needs -D${var}=...")
  endif()
endforeach()
set(update "$ENV{TKV_UPDATE_EXPECTED}")
set(compare_dir "${WORK_DIR}-compare")

file(REMOVE_RECURSE "${WORK_DIR}" "${compare_dir}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(script_name "${SCRIPT}" NAME)
get_filename_component(case_name "${SCRIPT}" NAME_WE)
configure_file("${SCRIPT}" "${WORK_DIR}/${script_name}" COPYONLY)

file(STRINGS "${SCRIPT}" first_line LIMIT_COUNT 1)
set(options "")
if(first_line MATCHES "^' options:(.*)$")
  separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()

# Every case also proves that the script's objects, strings and arrays were all given back.
if(SUBCOMMAND STREQUAL "repl")
  execute_process(
    COMMAND "${TKVHOST}" repl --check-leaks ${options}
    INPUT_FILE "${WORK_DIR}/${script_name}"
    WORKING_DIRECTORY "${WORK_DIR}"
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE status)
else()
  execute_process(
    COMMAND "${TKVHOST}" run --check-leaks ${options} "${script_name}"
    WORKING_DIRECTORY "${WORK_DIR}"
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE status)
endif()

# Splits the text of an expectation file into its standard output, standard error and status.
function(split_expectation text out_var err_var status_var)
  set(status 0)
  string(REGEX MATCH "(^|\n)--- exit ([0-9]+)\n?$" exit_line "${text}")
  if(exit_line)
    set(status "${CMAKE_MATCH_2}")
    string(LENGTH "${exit_line}" cut)
    string(LENGTH "${text}" total)
    math(EXPR keep "${total} - ${cut}")
    string(SUBSTRING "${text}" 0 ${keep} text)
    if(exit_line MATCHES "^\n")
      string(APPEND text "\n")
    endif()
  endif()
  set(err "")
  string(FIND "${text}" "--- stderr\n" at)
  if(at GREATER_EQUAL 0)
    math(EXPR err_start "${at} + 11")
    string(SUBSTRING "${text}" ${err_start} -1 err)
    string(SUBSTRING "${text}" 0 ${at} text)
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${status_var} "${status}" PARENT_SCOPE)
endfunction()

# A unified diff of two texts under `title`, or both texts in full where diff is missing.
function(describe_difference title expected actual result_var)
  find_program(TKV_DIFF diff)
  if(TKV_DIFF)
    file(MAKE_DIRECTORY "${compare_dir}")
    string(MAKE_C_IDENTIFIER "${title}" stem)
    file(WRITE "${compare_dir}/${stem}.expected" "${expected}")
    file(WRITE "${compare_dir}/${stem}.actual" "${actual}")
    execute_process(COMMAND "${TKV_DIFF}" -u --label expected --label actual
                            "${compare_dir}/${stem}.expected" "${compare_dir}/${stem}.actual"
                    OUTPUT_VARIABLE difference)
    set(${result_var} "${title} differs (-expected +actual):\n${difference}" PARENT_SCOPE)
  else()
    set(${result_var} "${title} differs.\n--- expected\n${expected}--- actual\n${actual}---\n" PARENT_SCOPE)
  endif()
endfunction()

file(READ "${EXPECTED}" expectation)
split_expectation("${expectation}" expected expected_err expected_status)

set(failures "")
set(updated "")
if(update)
  # The expectation that describes this run, checked to read back as exactly this run.
  set(written "${out}")
  if(NOT err STREQUAL "")
    string(APPEND written "--- stderr\n${err}")
  endif()
  if(NOT status STREQUAL "0")
    string(APPEND written "--- exit ${status}\n")
  endif()
  split_expectation("${written}" back_out back_err back_status)
  if(NOT back_out STREQUAL out OR NOT back_err STREQUAL err OR NOT back_status STREQUAL status)
    string(APPEND failures "this run cannot be written as an expectation (its output does not end a line "
                           "before the standard error or the exit status); ${EXPECTED} is left as it is\n")
  elseif(NOT written STREQUAL expectation)
    file(WRITE "${EXPECTED}" "${written}")
    list(APPEND updated "${EXPECTED}")
  endif()
else()
  if(NOT out STREQUAL expected)
    describe_difference("standard output" "${expected}" "${out}" difference)
    string(APPEND failures "${difference}")
  endif()
  if(NOT err STREQUAL expected_err)
    describe_difference("standard error" "${expected_err}" "${err}" difference)
    string(APPEND failures "${difference}")
  endif()
  if(NOT status STREQUAL expected_status)
    string(APPEND failures "exit status: expected ${expected_status}, got ${status}\n")
  endif()
endif()

if(DEFINED FILES AND IS_DIRECTORY "${FILES}")
  file(GLOB wanted RELATIVE "${FILES}" "${FILES}/*")
  foreach(name IN LISTS wanted)
    if(NOT EXISTS "${WORK_DIR}/${name}")
      string(APPEND failures "the script did not write ${name}\n")
    else()
      execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${FILES}/${name}" "${WORK_DIR}/${name}"
                      RESULT_VARIABLE differs)
      if(differs AND update)
        file(COPY_FILE "${WORK_DIR}/${name}" "${FILES}/${name}")
        list(APPEND updated "${FILES}/${name}")
      elseif(differs)
        string(APPEND failures "${name} differs from ${FILES}/${name}\n")
      endif()
    endif()
  endforeach()
endif()

if(updated)
  set(paths "")
  foreach(path IN LISTS updated)
    file(REAL_PATH "${path}" path)
    list(APPEND paths "${path}")
  endforeach()
  list(JOIN paths "\n" lines)
  file(WRITE "${compare_dir}/updated.txt" "${lines}\n")
endif()
if(failures)
  if(NOT update)
    string(APPEND failures "(when the change is meant: ./tkv update-expected ${case_name})\n")
  endif()
  # The details verbatim (a fatal error's text would be re-wrapped), then the failure itself.
  message(NOTICE "${script_name}:\n${failures}")
  message(FATAL_ERROR "${script_name} did not do what ${EXPECTED} expects")
endif()
