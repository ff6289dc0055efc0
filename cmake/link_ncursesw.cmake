# SPDX-License-Identifier: MIT
# quillmere_link_ncursesw(TARGET): links a program that holds the ncursesw device. With
# QUILLMERE_STATIC_READER on (and no sanitizers, which cannot link statically) and the archives
# present, the program is linked statically: nothing is loaded at start and only the library pages
# it uses are mapped, so it starts sooner and keeps less memory. Otherwise the shared libraries,
# with ncursesw itself loaded only where a terminal needs ncurses' screen (device_ncurses_loaded):
# the program needs terminfo's library and the C library alone.
#
# The static program's code is laid out for the pages it maps: the kernel maps code some pages
# around each page that runs, so code run here and there over the binary's 2 MB would cost the
# reader most of them. Its sections (a function or an object each, as the top CMakeLists.txt
# compiles them for it) that nothing uses are left out, and with lld those of the functions it
# runs, as cmake/reader_code_order.txt lists them (scripts/code-order writes it), come first,
# together.
function(quillmere_link_ncursesw target)
  if(QUILLMERE_STATIC_READER AND NOT QUILLMERE_SANITIZE)
    find_library(QUILLMERE_NCURSESW_ARCHIVE NAMES libncursesw.a)
    find_library(QUILLMERE_TINFO_ARCHIVE NAMES libtinfo.a)
    if(QUILLMERE_NCURSESW_ARCHIVE AND QUILLMERE_TINFO_ARCHIVE)
      target_link_libraries(${target} PRIVATE device_ncurses_linked ${QUILLMERE_NCURSESW_ARCHIVE}
                            ${QUILLMERE_TINFO_ARCHIVE})
      target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
      include(CheckLinkerFlag)
      check_linker_flag(CXX -fuse-ld=lld QUILLMERE_HAVE_LLD)
      if(QUILLMERE_HAVE_LLD)
        set(order ${PROJECT_SOURCE_DIR}/cmake/reader_code_order.txt)
        target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${order}
                            -Wl,--no-warn-symbol-ordering)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
      else()
        message(STATUS "No lld: the static reader's code is linked in the archives' order")
      endif()
      return()
    endif()
  endif()
  target_link_libraries(${target} PRIVATE device_ncurses_loaded PkgConfig::NCURSESW)
  quillmere_link_cxx_runtime_in(${target})
endfunction()

# quillmere_link_cxx_runtime_in(TARGET): a program linked dynamically, as a distribution links it,
# takes the little of the C++ runtime it uses (operator new, the exception handling its few catches
# need, the guards of its function-local statics, the tree of a std::map) into its own image, and
# needs no shared library but those it calls: loading libstdc++, libgcc_s and libm would cost every
# start some 1700 relocations and their pages, for a few hundred instructions run inside them.
# Not under the sanitizers, whose runtimes expect the shared C++ runtime (nor do they compile a
# section for each function).
function(quillmere_link_cxx_runtime_in target)
  if(QUILLMERE_SANITIZE)
    return()
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-static-libstdc++;-static-libgcc" QUILLMERE_HAVE_STATIC_CXX_RUNTIME)
  check_linker_flag(CXX -Wl,--as-needed QUILLMERE_HAVE_AS_NEEDED)
  # The relative relocations packed (where the linker and the C library take them): the loader
  # reads some 150 bytes of them at every start in place of 12 KiB.
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs QUILLMERE_HAVE_PACKED_RELOCS)
  if(QUILLMERE_HAVE_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(QUILLMERE_HAVE_AS_NEEDED)
    target_link_options(${target} PRIVATE -Wl,--as-needed)
  endif()
  # The functions and data nothing calls or reads are left out (each is a section of its own):
  # the code the kernel maps around what runs is then mostly code that runs, some 100 KiB fewer
  # resident pages.
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(QUILLMERE_HAVE_PACKED_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
