# The picture encoder: crunches the pictures' source art at build time (see cmake/pictures.cmake).
# Its parsing and crunching are a library of their own so that the tools tests can reach them.
add_library(picture_encoding STATIC
  ${CMAKE_CURRENT_LIST_DIR}/picture_encoder.cpp
  ${CMAKE_SOURCE_DIR}/src/base/cp437.cpp)
target_include_directories(picture_encoding PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/src)

add_executable(picture_encoder ${CMAKE_CURRENT_LIST_DIR}/picture_encoder_main.cpp)
target_link_libraries(picture_encoder PRIVATE picture_encoding)

# The tools tests drive these rules directly.
set_property(GLOBAL APPEND PROPERTY quillmere_tool_libraries picture_encoding)
