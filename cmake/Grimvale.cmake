# Helpers shared by every CMakeLists.txt of the project.
#
#   grimvale_add_dll(Name DEF file.def SOURCES ... [LIBS ...])
#   grimvale_add_program(Name [WIN32] SOURCES ... [LIBS ...])
#   grimvale_add_test(Name SOURCES ... [LIBS ...] [GL] [TIMEOUT seconds])
#   grimvale_add_benchmark(Name SOURCES ... [LIBS ...])
#   grimvale_add_shared_sources(Name [TEST] SOURCES ... [LIBS ...])
#   grimvale_precompile_system_headers(Target)
#
# DLLs and programs land in ${CMAKE_BINARY_DIR}/bin, test programs in ${CMAKE_BINARY_DIR}/tests.
# Tests exist only in the x86_64 build (GRIMVALE_TESTS); they run through Wine by way of the
# emulator script, which puts bin/ on the DLL search path.
#
# Each test program is one CTest test named after the program: all its cases run in one process
# (one Wine start), and a failure names the failing case in the output. To run some cases only:
#   GTEST_FILTER='Suite.*' scripts/test.sh -R Program
# The test sources share one precompiled header (Windows and GoogleTest, see testing/).
#
# Sources that several targets compile in (the engine's exports, test support files) are declared
# once with grimvale_add_shared_sources: they are compiled once into an object library, and every
# target of these helpers that lists one of them links those objects in its place. Declare them
# before the targets that list them.

# Seconds a test program may take for all its cases, unless it says otherwise: room for the
# slowest (the Direct3D 9 renderer's, a device for each case) on a loaded two-core machine.
set(GRIMVALE_TEST_TIMEOUT 900)

# Replaces the sources of ${out_sources} that are declared shared by their object libraries, which
# it appends to ${out_libs}.
function(_grimvale_use_shared_sources out_sources out_libs)
  set(sources)
  set(libs ${${out_libs}})
  foreach(s ${${out_sources}})
    get_filename_component(path ${s} ABSOLUTE)
    get_property(owner GLOBAL PROPERTY "GRIMVALE_SHARED:${path}")
    if(owner)
      list(APPEND libs ${owner})
    else()
      list(APPEND sources ${s})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  set(${out_sources} ${sources} PARENT_SCOPE)
  set(${out_libs} ${libs} PARENT_SCOPE)
endfunction()

# Test sources are mostly expanded assertions: light optimisation compiles them in half the time,
# while the code under test keeps the build's own. Debug builds keep -O0.
set(GRIMVALE_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O1>)

# Compiles the sources of a test target as test code, with the precompiled test header (C++ only:
# C sources go without it).
function(_grimvale_test_sources name)
  target_compile_options(${name} PRIVATE ${GRIMVALE_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM grimvale_testmain)
  foreach(s ${ARGN})
    if(s MATCHES "\\.c$")
      set_source_files_properties(${s} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Precompiles cmake/SystemHeaders.h for the C++ sources of a target whose sources all include
# <windows.h> anyway (the header goes in first, before each source's own includes).
function(grimvale_precompile_system_headers name)
  target_precompile_headers(${name} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/SystemHeaders.h>")
endfunction()

function(grimvale_add_shared_sources name)
  cmake_parse_arguments(A "TEST" "" "SOURCES;LIBS" ${ARGN})
  if(A_TEST AND NOT GRIMVALE_TESTS)
    return()
  endif()
  add_library(${name} OBJECT ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  if(A_TEST)
    target_link_libraries(${name} PUBLIC grimvale_testsupport gtest)
    _grimvale_test_sources(${name} ${A_SOURCES})
  endif()
  foreach(s ${A_SOURCES})
    get_filename_component(path ${s} ABSOLUTE)
    set_property(GLOBAL PROPERTY "GRIMVALE_SHARED:${path}" ${name})
  endforeach()
endfunction()

function(grimvale_add_dll name)
  cmake_parse_arguments(A "" "DEF" "SOURCES;LIBS" ${ARGN})
  _grimvale_use_shared_sources(A_SOURCES A_LIBS)
  add_library(${name} SHARED ${A_SOURCES} ${A_DEF})
  set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "lib"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  # Exports carry the undecorated names of the .def file on both targets.
  target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  # 32-bit: an import library whose symbols carry the stdcall decoration callers refer to.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/stdcall-implib.sh ${GRIMVALE_TRIPLE} $<TARGET_FILE:${name}>
        ${CMAKE_CURRENT_SOURCE_DIR}/${A_DEF} $<TARGET_LINKER_FILE:${name}>
      VERBATIM)
  endif()
endfunction()

function(grimvale_add_program name)
  cmake_parse_arguments(A "WIN32" "" "SOURCES;LIBS" ${ARGN})
  _grimvale_use_shared_sources(A_SOURCES A_LIBS)
  if(A_WIN32)
    add_executable(${name} WIN32 ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# TIMEOUT: seconds for the whole program (every case), default GRIMVALE_TEST_TIMEOUT.
function(grimvale_add_test name)
  if(NOT GRIMVALE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  _grimvale_use_shared_sources(A_SOURCES A_LIBS)
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} grimvale_testmain grimvale_testsupport gtest)
  if(A_GL)
    target_link_libraries(${name} PRIVATE grimvale_gltest)
  endif()
  _grimvale_test_sources(${name} ${A_SOURCES})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT ${GRIMVALE_TEST_TIMEOUT})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
endfunction()

# A benchmark: built in the x86_64 build beside the tests, run by hand (see README).
function(grimvale_add_benchmark name)
  if(NOT GRIMVALE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  _grimvale_use_shared_sources(A_SOURCES A_LIBS)
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()
