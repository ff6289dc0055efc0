# The article file's benchmarks: the search through a generated article file of about 200 MB, timed
# against grep finding the same header line, and the viewer's key handling. Built with the project,
# never run by the test suite: build/bench/article_search_bench.
find_package(benchmark REQUIRED)
add_executable(article_search_bench
  ${CMAKE_CURRENT_LIST_DIR}/article_search_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/article_search_device.cpp)
target_link_libraries(article_search_bench PRIVATE quillmere_core benchmark::benchmark)
