# merivane_module(NAME [SUBDIRS dir...] DEPS dep...): a static library from
# every *.cc of the current folder and of the named subfolders except
# *_test.cc, and one test program from the *_test.cc files among them. New
# files join by being added to one of those folders.
# merivane_unity_tests(target): a test program is compiled a few files at a
# time, so the test framework and the JSON library are parsed and
# instrumented once per batch instead of once per file. Each test file keeps
# its helpers in its own namespace so that batching never joins two of them.
function(merivane_unity_tests target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MERIVANE_TEST_BATCH})
endfunction()

function(merivane_module name)
  cmake_parse_arguments(M "" "" "SUBDIRS;DEPS;TEST_DEPS" ${ARGN})
  set(srcs)
  set(tests)
  foreach(dir . ${M_SUBDIRS})
    file(GLOB dir_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cc)
    file(GLOB dir_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cc)
    list(APPEND srcs ${dir_srcs})
    list(APPEND tests ${dir_tests})
  endforeach()
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    # A module with no sources yet is a header-only interface.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  if(MERIVANE_BUILD_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    merivane_unity_tests(${name}_tests)
    target_compile_definitions(${name}_tests PRIVATE
      MERIVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      MERIVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()
