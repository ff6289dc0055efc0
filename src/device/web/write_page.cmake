# SPDX-License-Identifier: MIT
# Lays out the page: index.html (PAGE) into OUT with the vote endpoint ENDPOINT written into its
# meta quillmere-vote-endpoint, as an HTML attribute's text (& < > " escaped); empty leaves none.
# Run as cmake -DPAGE=... -DOUT=... -DENDPOINT=... -P write_page.cmake.
file(READ "${PAGE}" page)
set(marker "<meta name=\"quillmere-vote-endpoint\" content=\"\">")
string(FIND "${page}" "${marker}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no ${marker}")
endif()
if(NOT ENDPOINT STREQUAL "" AND NOT ENDPOINT MATCHES "^(https?://|/)")
  message(FATAL_ERROR "the vote endpoint must be an http:// or https:// URL or a path of the site: ${ENDPOINT}")
endif()
set(text "${ENDPOINT}")
string(REPLACE "&" "&amp;" text "${text}")
string(REPLACE "<" "&lt;" text "${text}")
string(REPLACE ">" "&gt;" text "${text}")
string(REPLACE "\"" "&quot;" text "${text}")
string(REPLACE "${marker}" "<meta name=\"quillmere-vote-endpoint\" content=\"${text}\">" page "${page}")
file(WRITE "${OUT}" "${page}")
