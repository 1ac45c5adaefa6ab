# Installs the built libraries into a fresh prefix, checks that no private header was
# installed, and configures, builds and runs the consumer program against that prefix.
#   cmake -DBUILD=<build dir> -DWORK=<scratch folder> -DPRIVATE_HEADERS=<file>
#         -DGENERATOR=<generator> -DCXX=<compiler> [-DLAUNCHER=<launcher>] [-DFLAGS=<flags>]
#         [-DPYTHON=<interpreter> -DPYTHON_DIR=<package folder under the prefix>
#          [-DPYTHON_PRELOAD=<libraries the interpreter loads first>]]
#         -P Check.cmake
# With PYTHON, the installed package ondrek is used from the prefix as well.
cmake_minimum_required(VERSION 3.25)
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${what}: ok")
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(prefix "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")
run("Installing into ${prefix}" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")

file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
file(STRINGS "${PRIVATE_HEADERS}" private)
foreach(header IN LISTS private)
  if(EXISTS "${prefix}/include/Wexbase/${header}")
    message(FATAL_ERROR "The private header ${header} was installed")
  endif()
endforeach()
foreach(required include/Wexbase/Buffer2File.IM7/BufferImportExport.h include/Wexbase/Core/Common/Exception.h
                 include/Wexbase/Utils/LinearScale.h)
  if(NOT EXISTS "${prefix}/${required}")
    message(FATAL_ERROR "${required} was not installed; installed:\n${installed}")
  endif()
endforeach()

set(cache -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
          -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
if(LAUNCHER)
  list(APPEND cache -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
run("Configuring the consumer" ${CMAKE_COMMAND} -S "${source}" -B "${WORK}/build" -G "${GENERATOR}" ${cache})
file(STRINGS "${WORK}/build/CMakeCache.txt" found REGEX "^Wexbase_DIR:")
string(REGEX REPLACE "^[^=]*=" "" found "${found}")
string(FIND "${found}" "${prefix}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "The consumer found Wexbase in ${found}, not in ${prefix}")
endif()
run("Building the consumer" ${CMAKE_COMMAND} --build "${WORK}/build")
run("Running the consumer" "${WORK}/build/consumer")
message(STATUS "${output}")

if(PYTHON)
  # The package from the prefix alone: PYTHONPATH names only the installed folder, and the
  # script checks that the package and the libraries it loads come from the prefix.
  set(environment --unset=PYTHONHOME --unset=LD_LIBRARY_PATH "PYTHONPATH=${prefix}/${PYTHON_DIR}"
                  PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1)
  if(PYTHON_PRELOAD)
    list(APPEND environment "LD_PRELOAD=${PYTHON_PRELOAD}" ASAN_OPTIONS=detect_leaks=0)
  endif()
  file(MAKE_DIRECTORY "${WORK}/python")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                          ${PYTHON} "${source}/package_roundtrip.py" "${prefix}"
                  WORKING_DIRECTORY "${WORK}/python"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Using the installed package ondrek failed (${rc}):\n${out}")
  endif()
  message(STATUS "Using the installed package ondrek: ok\n${out}")
endif()
