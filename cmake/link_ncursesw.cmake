# quillmere_link_ncursesw(TARGET): links a program that holds the ncursesw device. With
# QUILLMERE_STATIC_READER on (and no sanitizers, which cannot link statically) and the archives
# present, the program is linked statically: nothing is loaded at start and only the library pages
# it uses are mapped, so it starts sooner and keeps less memory. Otherwise the shared libraries.
function(quillmere_link_ncursesw target)
  if(QUILLMERE_STATIC_READER AND NOT QUILLMERE_SANITIZE)
    find_library(QUILLMERE_NCURSESW_ARCHIVE NAMES libncursesw.a)
    find_library(QUILLMERE_TINFO_ARCHIVE NAMES libtinfo.a)
    if(QUILLMERE_NCURSESW_ARCHIVE AND QUILLMERE_TINFO_ARCHIVE)
      target_link_libraries(${target} PRIVATE ${QUILLMERE_NCURSESW_ARCHIVE} ${QUILLMERE_TINFO_ARCHIVE})
      target_link_options(${target} PRIVATE -static)
      return()
    endif()
  endif()
  target_link_libraries(${target} PRIVATE PkgConfig::NCURSESW)
endfunction()
