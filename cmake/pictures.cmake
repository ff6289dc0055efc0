# The four built-in pictures: the encoder crunches their source art into a generated C++ file of
# constants in the build tree, which joins the core library. Nothing generated is committed.
file(GLOB picture_art CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/screen/art/*.txt)
set(picture_constants ${CMAKE_BINARY_DIR}/generated/screen/picture_constants.cpp)
add_custom_command(
  OUTPUT ${picture_constants}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/screen
  COMMAND picture_encoder --out ${picture_constants} ${picture_art}
  DEPENDS picture_encoder ${picture_art}
  COMMENT "Crunching the pictures"
  VERBATIM)
list(APPEND core_sources ${picture_constants})
