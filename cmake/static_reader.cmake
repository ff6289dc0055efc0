# The quillmere executable links statically where the system has the archives: nothing is loaded
# dynamically at start and only the library pages the reader uses are mapped, so it starts sooner
# and keeps less memory. Sanitizer builds, which cannot link statically, keep the shared libraries.
option(QUILLMERE_STATIC_READER "Link the quillmere executable statically" ON)

function(quillmere_static_reader)
  if(NOT QUILLMERE_STATIC_READER OR QUILLMERE_SANITIZE OR NOT TARGET quillmere)
    return()
  endif()
  find_library(QUILLMERE_NCURSESW_ARCHIVE NAMES libncursesw.a)
  find_library(QUILLMERE_TINFO_ARCHIVE NAMES libtinfo.a)
  if(NOT QUILLMERE_NCURSESW_ARCHIVE OR NOT QUILLMERE_TINFO_ARCHIVE)
    return()
  endif()
  # Every user of ncursesw takes the archives (they are position-independent); only the reader
  # itself is linked with -static.
  set_property(TARGET PkgConfig::NCURSESW PROPERTY INTERFACE_LINK_LIBRARIES
    ${QUILLMERE_NCURSESW_ARCHIVE} ${QUILLMERE_TINFO_ARCHIVE})
  target_link_options(quillmere PRIVATE -static)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quillmere_static_reader)
