# Helpers shared by every CMakeLists.txt of the project.
#
#   grimvale_add_dll(Name DEF file.def SOURCES ... [LIBS ...])
#   grimvale_add_program(Name [WIN32] SOURCES ... [LIBS ...])
#   grimvale_add_test(Name SOURCES ... [LIBS ...] [GL])
#
# DLLs and programs land in ${CMAKE_BINARY_DIR}/bin, test programs in ${CMAKE_BINARY_DIR}/tests.
# Tests exist only in the x86_64 build (GRIMVALE_TESTS); they run through Wine by way of the
# emulator script, which puts bin/ on the DLL search path.

function(grimvale_add_dll name)
  cmake_parse_arguments(A "" "DEF" "SOURCES;LIBS" ${ARGN})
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
  if(A_WIN32)
    add_executable(${name} WIN32 ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

function(grimvale_add_test name)
  if(NOT GRIMVALE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} grimvale_testmain grimvale_testsupport gtest)
  if(A_GL)
    target_link_libraries(${name} PRIVATE grimvale_gltest)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()

# A benchmark: built in the x86_64 build beside the tests, run by hand (see README).
function(grimvale_add_benchmark name)
  if(NOT GRIMVALE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()
