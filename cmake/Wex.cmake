# Helpers shared by the folders of the project.
#
# Libraries and folders
# ---------------------
# Hn.Utils is built from Utils. Wexbase is assembled from one OBJECT library per
# source folder (or group of folders): self-registering plug-ins live in files that
# nothing else references, so Wexbase is made of object files, never of static
# archives. The folders build on each other in one direction,
#
#     Utils <- Core/Common <- Core/Buffer <- Buffer2File.IM7 <- the folders that come later
#
# and a folder includes headers of its own folders and of the folders it builds on
# only. The test "folder_direction" checks every #include "..." of every folder.
#
# A new folder declares itself with one call in the CMakeLists.txt that adds it:
#
#     wex_object_library(WexDataObjects DataObjects
#       DEPENDS WexBuffer2File            # object libraries it builds on (their own
#                                         # dependencies come with them)
#       LIBRARIES nanoflann::nanoflann    # outside libraries its sources use
#       PRIVATE_HEADERS                   # headers that are not installed, one a line,
#         Core/DataObjects/DataFormat.h   # named as they are included
#     )
#
# Folders are given relative to the calling CMakeLists.txt (or absolute). Without
# DEPENDS a library builds on Hn.Utils and on every object library declared before
# it. LIBRARIES are linked privately: the objects see their headers, Wexbase links
# them, and no other folder or consumer sees them.
#
# Private headers
# ---------------
# Every header of a folder is public, installed under include/Wexbase/ with its folder
# (include/Wexbase/Core/Buffer/Frame.h) and usable by programs outside the library,
# except the headers listed under PRIVATE_HEADERS of its library: on-disk structures
# of file formats, and helpers shared by the sources of a folder. To make a header
# private, add one line to that list. A public header includes public headers only;
# the consumer check (tests/consumer) compiles every installed header and fails when
# one of them includes a header that is not installed. To compile every public header
# on its own, configure with -DCMAKE_VERIFY_INTERFACE_HEADER_SETS=ON and build the
# target all_verify_interface_header_sets.
#
# Tests
# -----
#     wex_test(test_dataobjects Core/DataObjects)
# makes one GoogleTest binary of the sources in the given folders (relative to tests/),
# linked against both libraries and the shared test main. CTest runs each binary as a
# few entries, one GoogleTest shard each (wex_test_shards, cmake/TestShards.cmake);
# -DWEX_TEST_PER_CASE=ON makes one entry per case instead. One case runs on its own
# with the binary's --gtest_filter=Suite.Case. Tests may include private
# headers: the source root is on their include path.
#
# Precompiled headers
# -------------------
# Object libraries and Hn.Utils share one precompiled header (cmake/Precompiled.h:
# Qt and the standard library); test binaries share another that adds GoogleTest
# (tests/support/Precompiled.h). Add a header there only when it is outside the
# project and used by many sources. -DWEX_PCH=OFF builds without them (the default
# where ccache is found: see CMakeLists.txt).

# Sorts the sources of the given folders into <sources_var> (everything the target
# compiles, and its headers for moc) and <public_var> (the headers that are
# installed), and records the folders of <library> for the direction check.
# <private> lists the private headers as they are included (relative to the
# project root).
function(_wex_folder_sources library sources_var public_var folders private deps)
  set(sources)
  set(public)
  set(own)
  foreach(dir IN LISTS folders)
    get_filename_component(dir "${dir}" ABSOLUTE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    list(APPEND own "${rel}")
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND sources ${found})
    file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${header}")
      if(NOT name IN_LIST private)
        list(APPEND public "${header}")
      endif()
    endforeach()
  endforeach()
  foreach(name IN LISTS private)
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${name}")
      message(FATAL_ERROR "${library}: the private header ${name} does not exist; "
                          "drop it from PRIVATE_HEADERS")
    endif()
  endforeach()

  # The folders a library may include: its own and those of what it builds on.
  set(allowed ${own})
  foreach(dep IN LISTS deps)
    get_property(dep_allowed GLOBAL PROPERTY WEX_FOLDERS_ALLOWED_${dep})
    list(APPEND allowed ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY WEX_FOLDERS_ALLOWED_${library} ${allowed})
  list(JOIN own "," own_text)
  list(JOIN allowed "," allowed_text)
  set_property(GLOBAL APPEND PROPERTY WEX_FOLDER_RULES "${library}|${own_text}|${allowed_text}")

  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${public_var} ${public} PARENT_SCOPE)
endfunction()

# Installs <headers> with <target>, keeping their folders below the project root.
function(_wex_public_headers target)
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS "${PROJECT_SOURCE_DIR}" FILES ${ARGN})
endfunction()

# AUTOMOC of <target> runs again whenever its list of sources changes. On its own it
# runs again only when a file it has already seen (or the CMakeLists.txt of the folder)
# changes, so a Q_OBJECT header newly added to a folder would not be moc'ed in an
# existing build tree and its vtable would fail to link. AUTOMOC also reruns when a
# CMake file read in the folder changes: the list is written as such a file (only when
# it differs, so nothing reruns needlessly) and read here.
function(_wex_automoc_follows_sources target)
  set(sources ${ARGN})
  list(SORT sources)
  list(TRANSFORM sources PREPEND "# ")
  list(JOIN sources "\n" content)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_sources.cmake")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "# Sources of ${target}\n${content}\n" @ONLY)
  include("${list_file}")
endfunction()

# Uses the shared precompiled header of the libraries in <target>. It is built once,
# by a target of its own with the flags the libraries share and no definition of its
# own: the compiler refuses a precompiled header built with a definition that the
# source using it lacks.
function(wex_library_pch target)
  if(NOT WEX_PCH)
    return()
  endif()
  if(NOT TARGET wex_pch)
    file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/wex_pch.cpp"
         CONTENT "// Compiled only for the precompiled header of the libraries.\n")
    add_library(wex_pch OBJECT "${PROJECT_BINARY_DIR}/wex_pch.cpp")
    set_target_properties(wex_pch PROPERTIES AUTOMOC OFF)
    target_compile_features(wex_pch PRIVATE cxx_std_20)
    target_link_libraries(wex_pch PRIVATE Qt6::Core)
    target_precompile_headers(wex_pch PRIVATE "${PROJECT_SOURCE_DIR}/cmake/Precompiled.h")
  endif()
  target_precompile_headers(${target} REUSE_FROM wex_pch)
endfunction()

# Hn.Utils: the shared utilities library of the folder Utils.
function(wex_utils_library name)
  _wex_folder_sources(${name} sources public "${CMAKE_CURRENT_SOURCE_DIR}" "" "")
  add_library(${name} SHARED ${sources})
  _wex_automoc_follows_sources(${name} ${sources})
  _wex_public_headers(${name} ${public})
  target_compile_definitions(${name} PRIVATE HN_UTILS_BUILD)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC Qt6::Core)
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${WEX_SOVERSION}
                                           EXPORT_NAME HnUtils)
  wex_library_pch(${name})
endfunction()

# wex_object_library(<name> <folder>... [DEPENDS <target>...] [LIBRARIES <target>...]
#                    [PRIVATE_HEADERS <header>...]): see the top of this file.
function(wex_object_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;LIBRARIES;PRIVATE_HEADERS")
  get_property(declared GLOBAL PROPERTY WEX_OBJECT_LIBRARIES)
  if("DEPENDS" IN_LIST ARGN)
    set(deps ${arg_DEPENDS})
  else()
    set(deps Hn.Utils ${declared})
  endif()
  _wex_folder_sources(${name} sources public "${arg_UNPARSED_ARGUMENTS}" "${arg_PRIVATE_HEADERS}" "${deps}")
  set_property(GLOBAL APPEND PROPERTY WEX_PRIVATE_HEADERS ${arg_PRIVATE_HEADERS})
  add_library(${name} OBJECT ${sources})
  _wex_automoc_follows_sources(${name} ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE WEXBASE_BUILD)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC ${deps} PRIVATE ${arg_LIBRARIES})
  wex_library_pch(${name})
  # Wexbase takes the objects, the public headers, and the outside libraries.
  _wex_public_headers(Wexbase ${public})
  target_link_libraries(Wexbase PRIVATE ${name})
  set_property(GLOBAL APPEND PROPERTY WEX_OBJECT_LIBRARIES ${name})
endfunction()

# wex_test(<name> <folder>...): one GoogleTest binary of the *.cpp files in the given
# folders, linked against both libraries and the shared test main.
function(wex_test name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  add_executable(${name} ${sources})
  _wex_automoc_follows_sources(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE Wexbase Hn.Utils Qt6::Core wex_test_support
    GTest::gtest ZLIB::ZLIB PkgConfig::LZ4 pugixml::pugixml)
  if(WEX_PCH)
    get_property(donor GLOBAL PROPERTY WEX_TEST_PCH_DONOR)
    if(donor)
      target_precompile_headers(${name} REUSE_FROM ${donor})
    else()
      target_precompile_headers(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/Precompiled.h")
      set_property(GLOBAL PROPERTY WEX_TEST_PCH_DONOR ${name})
    endif()
  endif()
  if(WEX_TEST_PER_CASE)
    # One CTest entry per case. Cases are listed when ctest runs rather than after
    # every link, which keeps the sanitizer start-up of each binary off the build's
    # critical path.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C")
  else()
    # A few entries per binary, one shard of its cases each (cmake/TestShards.cmake).
    set_property(GLOBAL APPEND PROPERTY WEX_TEST_BINARIES "${name}=$<TARGET_FILE:${name}>")
  endif()
endfunction()

# Registers the binaries of wex_test in shards; called once, after the last wex_test.
function(wex_test_shards)
  get_property(binaries GLOBAL PROPERTY WEX_TEST_BINARIES)
  if(WEX_TEST_PER_CASE OR NOT binaries)
    return()
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/wex_test_shards.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
"set(WEX_SHARD_BINARIES \"${binaries}\")
set(WEX_SHARD_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/TestShards.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# Registers the test that checks the #include lines of every folder against the
# direction of the folders. Called once, after every library is declared.
function(wex_folder_direction_test)
  get_property(rules GLOBAL PROPERTY WEX_FOLDER_RULES)
  list(JOIN rules "\n" content)
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/wex_folder_rules.txt" CONTENT "${content}\n" @ONLY)
  add_test(NAME folder_direction
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
                   -DRULES=${PROJECT_BINARY_DIR}/wex_folder_rules.txt
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckFolderDirection.cmake)
endfunction()
