# The issue packer. Its rules are a library of their own so that the tools tests drive them directly;
# they take the code-page-437 table from the core library.
add_library(issue_packer_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/issue_packer.cpp)
target_include_directories(issue_packer_rules PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(issue_packer_rules PUBLIC quillmere_core)

add_executable(issue_packer ${CMAKE_CURRENT_SOURCE_DIR}/issue_packer_main.cpp)
target_link_libraries(issue_packer PRIVATE issue_packer_rules)

# The tools tests drive these rules directly.
set_property(GLOBAL APPEND PROPERTY quillmere_tool_libraries issue_packer_rules)
