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

# merivane_unity_library(target): a library is compiled a few files at a time
# too. Most of a file's compiling is the standard library, the JSON library
# and fmt, and the code their templates make, which a batch does once: four
# writer files take a third of the processor time together that they take
# one by one. A file that defines a macro is compiled alone, so that the macro
# never reaches the files after it. Every file keeps the names of its own
# helpers apart from those of the others in its folder (a clash fails the
# build).
function(merivane_unity_library target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MERIVANE_LIBRARY_BATCH})
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\.cc$" AND EXISTS ${src})
      file(STRINGS ${src} defines REGEX "^#define ")
      if(defines)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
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
    merivane_unity_library(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    # A module with no sources yet is a header-only interface.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  merivane_plain_twin(${name})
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

# merivane_plain_twin(target): with MERIVANE_E2E_PLAIN in a sanitized build,
# a second copy of the target, <target>_plain, from the same sources, with the
# same include folders, definitions and options, linked against the plain
# copies of the project's own libraries, and built without the sanitizers and
# without debug information (the property MERIVANE_PLAIN, CMakeLists.txt). The
# browser tests drive the plain copies of merivane-web and merivane-cmd,
# written to e2e-programs/tools/ of the build folder. The copy is made when
# the calling folder's CMakeLists.txt is done, so that sources and
# definitions added to the target after this call are copied too. Every
# library of the project a twin links must have a twin of its own.
function(merivane_plain_twin target)
  if(MERIVANE_E2E_PLAIN AND MERIVANE_SANITIZE)
    # The name is put in now: a deferred call reads its arguments when it runs.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL merivane_make_plain_twin [[${target}]])")
  endif()
endfunction()

# The project's own libraries among the link items become their plain
# copies. Whether a name has a copy is decided when the build is generated: a
# library may be defined in a folder read after the one that links it.
function(merivane_plain_links out)
  set(result)
  foreach(item IN LISTS ARGN)
    if(item MATCHES "^\\$<LINK_ONLY:([A-Za-z0-9_.+-]+)>$")
      set(item "$<LINK_ONLY:$<IF:$<TARGET_EXISTS:${CMAKE_MATCH_1}_plain>,${CMAKE_MATCH_1}_plain,${CMAKE_MATCH_1}>>")
    elseif(item MATCHES "^[A-Za-z0-9_.+-]+$")
      set(item "$<IF:$<TARGET_EXISTS:${item}_plain>,${item}_plain,${item}>")
    endif()
    list(APPEND result "${item}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(merivane_make_plain_twin target)
  get_target_property(type ${target} TYPE)
  get_target_property(srcs ${target} SOURCES)
  set(twin ${target}_plain)
  if(type STREQUAL "EXECUTABLE")
    add_executable(${twin} ${srcs})
    set_target_properties(${twin} PROPERTIES OUTPUT_NAME ${target}
                                             RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/e2e-programs/tools)
  elseif(type STREQUAL "STATIC_LIBRARY")
    add_library(${twin} STATIC ${srcs})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${twin} INTERFACE)
  else()
    message(FATAL_ERROR "merivane_plain_twin: ${target} is a ${type}")
  endif()
  set(props INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
  set(links INTERFACE_LINK_LIBRARIES)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${twin} PROPERTIES MERIVANE_PLAIN ON)
    list(APPEND props INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    list(APPEND links LINK_LIBRARIES)
  endif()
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND props UNITY_BUILD UNITY_BUILD_BATCH_SIZE)
  endif()
  foreach(prop IN LISTS props)
    get_target_property(value ${target} ${prop})
    if(value)
      set_property(TARGET ${twin} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  foreach(prop IN LISTS links)
    get_target_property(value ${target} ${prop})
    if(value)
      merivane_plain_links(value ${value})
      set_property(TARGET ${twin} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
endfunction()
