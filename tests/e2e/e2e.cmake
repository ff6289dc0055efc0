# The pseudo-terminal tests: the harness library (for every e2e test), the device driver program,
# and one test binary of every tests/e2e/*_test.cpp, run against the real quillmere executable.
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

add_library(pty_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_harness.cpp ${CMAKE_CURRENT_LIST_DIR}/console_match.cpp)
target_include_directories(pty_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pty_harness PUBLIC quillmere_core PkgConfig::VTERM util)

add_executable(device_driver ${CMAKE_CURRENT_LIST_DIR}/device_driver.cpp)
target_include_directories(device_driver PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(device_driver PRIVATE terminal_ncurses quillmere_core PkgConfig::NCURSESW)

file(GLOB e2e_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(e2e_test_sources)
  add_executable(e2e_tests ${e2e_test_sources})
  target_link_libraries(e2e_tests PRIVATE pty_harness terminal_scripted test_support GTest::gtest_main)
  target_compile_definitions(e2e_tests PRIVATE
    QUILLMERE_BINARY="$<TARGET_FILE:quillmere>"
    DEVICE_DRIVER="$<TARGET_FILE:device_driver>"
    QUILLMERE_ISSUE_DIR="${CMAKE_BINARY_DIR}/issue")
  add_dependencies(e2e_tests quillmere device_driver)
  gtest_discover_tests(e2e_tests DISCOVERY_MODE PRE_TEST)
endif()
