# Read by CTest (TEST_INCLUDE_FILES of tests/): registers every GoogleTest binary as a
# few CTest entries, each of which runs one shard of the binary's cases through
# GoogleTest's own sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX). One process then
# runs many cases, so the cost of a process start (sanitizer shadow, the libraries and
# their static registrations, the leak check at exit) is paid a few dozen times rather
# than once per case.
#
# The shards of all binaries add up to about three and a half times the number of
# cores (WEX_TEST_SHARDS in the environment sets another total), each binary getting a
# share in proportion to its number of cases. The case lists are kept beside this
# file's copy in the build tree and made again when a binary is newer.
#
# Set by the generated caller: WEX_SHARD_BINARIES (name=path pairs), WEX_SHARD_DIR.

set(counts)
set(total 0)
foreach(entry IN LISTS WEX_SHARD_BINARIES)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${entry}" ${from} -1 binary)
  set(list_file "${WEX_SHARD_DIR}/${name}.cases")
  if(NOT EXISTS "${binary}")
    # Not built: one entry that fails and says so.
    add_test("${name}" "${binary}")
    continue()
  endif()
  if(NOT EXISTS "${list_file}" OR "${binary}" IS_NEWER_THAN "${list_file}")
    execute_process(COMMAND "${binary}" --gtest_list_tests
                    OUTPUT_VARIABLE listing RESULT_VARIABLE listed ERROR_VARIABLE errors
                    TIMEOUT 120)
    if(NOT listed EQUAL 0)
      # The binary cannot list its cases: one entry that runs it whole shows why.
      add_test("${name}" "${binary}")
      set_tests_properties("${name}" PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C")
      continue()
    endif()
    string(REGEX MATCHALL "\n  [^ \n#][^\n]*" cases "\n${listing}")
    list(LENGTH cases count)
    file(WRITE "${list_file}" "${count}\n")
  endif()
  file(STRINGS "${list_file}" count LIMIT_COUNT 1)
  list(APPEND counts "${name}=${binary}=${count}")
  math(EXPR total "${total} + ${count}")
endforeach()

if(DEFINED ENV{WEX_TEST_SHARDS} AND "$ENV{WEX_TEST_SHARDS}" MATCHES "^[1-9][0-9]*$")
  set(wanted $ENV{WEX_TEST_SHARDS})
else()
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(NOT cores GREATER 0)
    set(cores 2)
  endif()
  math(EXPR wanted "(${cores} * 7 + 1) / 2")
endif()

foreach(entry IN LISTS counts)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 binary)
  list(GET parts 2 count)
  if(total GREATER 0)
    math(EXPR shards "(${count} * ${wanted} + ${total} / 2) / ${total}")
  else()
    set(shards 1)
  endif()
  if(shards LESS 1)
    set(shards 1)
  endif()
  if(shards GREATER count AND count GREATER 0)
    set(shards ${count})
  endif()
  math(EXPR last "${shards} - 1")
  # CTest starts the costliest entries first; before it has timings of its own the
  # cost is the number of cases a shard runs.
  math(EXPR cost "(${count} + ${shards} - 1) / ${shards}")
  foreach(index RANGE ${last})
    set(test "${name}/${index}")
    # --gtest_brief prints the failing cases alone, each with its output, and the count.
    add_test("${test}" "${binary}" --gtest_brief=1)
    set_tests_properties("${test}" PROPERTIES
      ENVIRONMENT "TZ=UTC;LC_ALL=C;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
      COST ${cost} LABELS "${name}")
  endforeach()
endforeach()
