# article_sgr: an article as SGR-coloured text. Its rules are a library, shared with the benchmark.
add_library(article_sgr_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/article_sgr.cpp)
target_include_directories(article_sgr_rules PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(article_sgr_rules PUBLIC quillmere_core)

add_executable(article_sgr ${CMAKE_CURRENT_SOURCE_DIR}/article_sgr_main.cpp)
target_link_libraries(article_sgr PRIVATE article_sgr_rules)

# The tools tests drive these rules directly.
set_property(GLOBAL APPEND PROPERTY quillmere_tool_libraries article_sgr_rules)
