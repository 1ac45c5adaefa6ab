# Run by CTest in place of tests whose Python modules are missing (wex_missing_python_modules
# in tests/CMakeLists.txt): fails under CI, where every test must run, and is reported as
# skipped elsewhere. scripts/setup.sh installs the modules.
#   cmake -DNAME=entry -DMISSING=text -P MissingPythonModules.cmake
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "${NAME} cannot run under CI: ${MISSING} (scripts/setup.sh installs the modules)")
endif()
message("skipped: ${NAME}: ${MISSING} (scripts/setup.sh installs the modules)")
