# The issue packer. Its rules are a library of their own so that the tools tests drive them directly;
# they take the code-page-437 table from the core library.
add_library(issue_packer_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/issue_packer.cpp)
target_include_directories(issue_packer_rules PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(issue_packer_rules PUBLIC quillmere_core)

add_executable(issue_packer ${CMAKE_CURRENT_SOURCE_DIR}/issue_packer_main.cpp)
target_link_libraries(issue_packer PRIVATE issue_packer_rules)

# The tools test binary is made after this directory, so its link to the rules waits for the end of
# the top-level list.
function(issue_packer_link_tests)
  if(TARGET tools_tests)
    target_link_libraries(tools_tests PRIVATE issue_packer_rules)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL issue_packer_link_tests)
