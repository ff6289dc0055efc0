# The fuzz targets, one fuzz_<name>.cpp each, with its seed corpus in corpus/<name>/.
# <name>.dict, when there is one, gives the fuzzer the tokens of its input.
# Ordinary build: each target is linked with replay_main.cpp and its test feeds it every seed once,
# so the seeds (and every input a fuzzer ever found) stay regression tests under gcc and the
# sanitizer build. Clang build with QUILLMERE_FUZZ=ON: each target is a libFuzzer binary built with
# address and undefined-behaviour checks, and its test (label "fuzz") fuzzes from the seeds for
# QUILLMERE_FUZZ_SECONDS.
option(QUILLMERE_FUZZ "Build the fuzz targets as libFuzzer binaries (needs clang)" OFF)
set(QUILLMERE_FUZZ_SECONDS 7 CACHE STRING "How long each fuzz target runs as a test: about a minute for all")

set(fuzz_source_dir ${CMAKE_CURRENT_LIST_DIR})
file(GLOB fuzz_target_sources CONFIGURE_DEPENDS ${fuzz_source_dir}/fuzz_*.cpp)

if(QUILLMERE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILLMERE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # The code under test carries the coverage counters that guide the fuzzer.
  foreach(instrumented quillmere_core terminal_scripted)
    target_compile_options(${instrumented} PRIVATE -fsanitize=fuzzer-no-link ${fuzz_sanitizers})
  endforeach()
  add_custom_target(fuzzers)
endif()

foreach(source ${fuzz_target_sources})
  get_filename_component(target ${source} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" name ${target})
  set(seeds ${fuzz_source_dir}/corpus/${name})
  if(QUILLMERE_FUZZ)
    add_executable(${target} ${source})
    # The target's own models stay uninstrumented: coverage of the code under test is what counts,
    # and tracing every comparison of a model that walks a large padded file would slow it tenfold.
    target_compile_options(${target} PRIVATE ${fuzz_sanitizers})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer ${fuzz_sanitizers})
    add_dependencies(fuzzers ${target})
    # New inputs go to the build tree's corpus, never into the seeds kept in the repository.
    set(grown ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
    set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
    file(MAKE_DIRECTORY ${grown} ${artifacts})
    set(dictionary)
    if(EXISTS ${fuzz_source_dir}/${name}.dict)
      set(dictionary -dict=${fuzz_source_dir}/${name}.dict)
    endif()
    add_test(NAME fuzz.${name}
             COMMAND ${target} -max_total_time=${QUILLMERE_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=1024
                     -print_final_stats=1 ${dictionary} -artifact_prefix=${artifacts}/${name}-
                     ${grown} ${seeds})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
  else()
    add_executable(${target} ${source} ${fuzz_source_dir}/replay_main.cpp)
    add_test(NAME fuzz_corpus.${name} COMMAND ${target} ${seeds})
  endif()
  target_include_directories(${target} PRIVATE ${fuzz_source_dir})
  target_link_libraries(${target} PRIVATE terminal_scripted quillmere_core)
endforeach()
# The frame writer's target checks its bytes on an emulated terminal.
if(TARGET fuzz_frame_writer)
  pkg_check_modules(FUZZ_VTERM REQUIRED IMPORTED_TARGET vterm)
  target_link_libraries(fuzz_frame_writer PRIVATE PkgConfig::FUZZ_VTERM)
endif()
# The picture encoder is a build-time tool with a library of its own; its target compiles the
# encoder in, instrumented like the core, rather than linking that library and a second copy of
# the code-page table.
if(TARGET fuzz_crunch_art)
  set(encoder_source ${CMAKE_SOURCE_DIR}/tools/picture_encoder.cpp)
  target_sources(fuzz_crunch_art PRIVATE ${encoder_source})
  target_include_directories(fuzz_crunch_art PRIVATE ${CMAKE_SOURCE_DIR}/tools)
  if(QUILLMERE_FUZZ)
    set_source_files_properties(${encoder_source} PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
  endif()
endif()
