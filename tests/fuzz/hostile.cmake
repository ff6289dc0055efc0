# The hostile article files: their generator (a library and the hostile_articles tool, which
# writes them into a directory for runs of the real reader) and their tests through load_article
# on the emulated console. Not part of the libFuzzer build.
if(NOT QUILLMERE_FUZZ)
  set(hostile_dir ${CMAKE_SOURCE_DIR}/tests/hostile)
  add_library(hostile_articles STATIC ${hostile_dir}/hostile_articles.cpp)
  target_include_directories(hostile_articles PUBLIC ${hostile_dir})

  add_executable(hostile_articles_tool ${hostile_dir}/hostile_articles_main.cpp)
  set_target_properties(hostile_articles_tool PROPERTIES OUTPUT_NAME hostile_articles)
  target_link_libraries(hostile_articles_tool PRIVATE hostile_articles)

  add_executable(hostile_tests ${hostile_dir}/hostile_articles_test.cpp ${hostile_dir}/allocation_watch.cpp)
  target_include_directories(hostile_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/articles)
  target_link_libraries(hostile_tests PRIVATE hostile_articles terminal_scripted test_support GTest::gtest_main)
  # A hang is a failure: each file is read in well under a second, a giant one in a few.
  gtest_discover_tests(hostile_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
endif()

# The same files through the real reader in a pseudo-terminal, over the e2e harness.
if(NOT QUILLMERE_FUZZ AND TARGET pty_harness)
  add_executable(hostile_e2e_tests ${hostile_dir}/hostile_e2e_test.cpp)
  target_include_directories(hostile_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/articles)
  target_link_libraries(hostile_e2e_tests PRIVATE hostile_articles pty_harness terminal_scripted test_support
                        GTest::gtest_main)
  target_compile_definitions(hostile_e2e_tests PRIVATE QUILLMERE_BINARY="$<TARGET_FILE:quillmere>")
  add_dependencies(hostile_e2e_tests quillmere)
  gtest_discover_tests(hostile_e2e_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
endif()
