# The pseudo-terminal benchmark of the reader beside less, and the heap-allocation counter it loads
# into the reader. Built with the project, run only by scripts/bench.
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

add_executable(pty_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/pty_bench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pty_session.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screen_floor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/term_keys.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/reader_model.cpp)
target_include_directories(pty_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(pty_bench PRIVATE article_sgr_rules quillmere_core PkgConfig::VTERM PkgConfig::NCURSESW util)
add_dependencies(pty_bench quillmere article_sgr quillmere_alloc_counter quillmere_alloc_probe sample_issue)

# The counter is preloaded, which a statically linked reader does not take; the probe is the same
# program linked against the shared C library, for the counted run only.
add_library(quillmere_alloc_counter MODULE ${CMAKE_CURRENT_SOURCE_DIR}/alloc_counter.cpp)
add_executable(quillmere_alloc_probe ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
target_link_libraries(quillmere_alloc_probe PRIVATE terminal_ncurses quillmere_core PkgConfig::NCURSESW)
