# Helpers shared by the folders of the project.

# wex_object_library(<name> <folder>...): one OBJECT library of the Wexbase
# sources found in the given folders (not recursive). Self-registering
# plug-ins live in files nothing else references, so Wexbase is assembled
# from object files rather than static archives.
function(wex_object_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE WEXBASE_BUILD)
  target_link_libraries(${name} PUBLIC Hn.Utils Qt6::Core
    PRIVATE ZLIB::ZLIB PkgConfig::LZ4 PkgConfig::NETTLE fmt::fmt Boost::headers pugixml::pugixml)
  set_property(GLOBAL APPEND PROPERTY WEX_OBJECT_LIBRARIES ${name})
endfunction()

# wex_test(<name> <folder>...): one GoogleTest binary of the *.cpp files in
# the given folders, linked against both libraries and the shared test main.
function(wex_test name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE Wexbase Hn.Utils Qt6::Core wex_test_support
    GTest::gtest ZLIB::ZLIB PkgConfig::LZ4 pugixml::pugixml)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C")
endfunction()
