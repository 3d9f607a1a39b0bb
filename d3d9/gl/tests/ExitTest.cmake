# The end of a program that draws through the renderer: a small program of the Direct3D 9 copy's
# folder (a window, a context, the engine, one scene drawn and read back, everything released) is
# run 30 times in a row, and every run must end with exit code 0. Included where that folder's
# libraries are made.
if(NOT GRIMVALE_TESTS)
  return()
endif()
add_executable(KavroGL32ExitProgram ${CMAKE_CURRENT_LIST_DIR}/ExitProgram.cpp)
set_target_properties(KavroGL32ExitProgram PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GRIMVALE_D3D9_BIN})
target_link_libraries(KavroGL32ExitProgram PRIVATE KavroEngine32 opengl32 gdi32 user32)
grimvale_link_through_kavrogl(KavroGL32ExitProgram)
add_dependencies(KavroGL32ExitProgram KavroEngine32D3D9 KavroCgGL32D3D9 grimvale_d3d9_libraries)
add_test(NAME KavroGL32ExitTest
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/exit-test.sh ${CMAKE_BINARY_DIR}/wine-run.sh
    $<TARGET_FILE:KavroGL32ExitProgram> 30)
# A run on a busy machine takes up to some 20 s (a device asked for again may add 5 s): the limit
# stands above 30 of them.
set_tests_properties(KavroGL32ExitTest PROPERTIES TIMEOUT 1500)
