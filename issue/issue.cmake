# The bundled sample issue: every source in articles/, packed in the order of their file names into
# the article file that scripts/run starts the reader beside. The packer runs from the source tree so
# that its messages name the sources as issue/articles/....
file(GLOB issue_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/articles/*.txt)
set(issue_source_names)
foreach(source ${issue_sources})
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
  list(APPEND issue_source_names ${name})
endforeach()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/issue/qm1.dat
  COMMAND issue_packer -o ${CMAKE_BINARY_DIR}/issue/qm1.dat ${issue_source_names}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS issue_packer ${issue_sources}
  COMMENT "Packing the sample issue into issue/qm1.dat"
  VERBATIM)
add_custom_target(sample_issue ALL DEPENDS ${CMAKE_BINARY_DIR}/issue/qm1.dat)
