# SPDX-License-Identifier: MIT
# The README and the editors' guide as they are installed: their links into the source tree made to
# point where the same files are installed (share/doc/quillmere/ and its examples/), and a link to
# what is not installed left as its text, so that every link of the installed tree resolves there.
#   cmake -DKIND=readme|guide -DIN=FILE -DOUT=FILE [-DLICENCE=NAME] -P installed_docs.cmake
# LICENCE names the file that holds the licence beside them (LICENSE, or a distribution's copyright).
file(READ ${IN} text)
if(KIND STREQUAL readme)
  # The server configurations: sshd's, and the web servers' for the vote endpoint.
  string(REGEX REPLACE "\\]\\(doc/([a-z-]+\\.(conf|example))\\)" "](examples/\\1)" text "${text}")
  string(REPLACE "](issue/README.md)" "](editors-guide.md)" text "${text}")
  string(REPLACE "](doc/pictures/" "](pictures/" text "${text}")
  string(REPLACE "[LICENSE](LICENSE)" "[${LICENCE}](${LICENCE})" text "${text}")
  string(REPLACE "[`doc/sshd_config.example`]" "[`examples/sshd_config.example`]" text "${text}")
elseif(KIND STREQUAL guide)
  string(REPLACE "](articles/)" "](examples/articles/)" text "${text}")
  string(REPLACE "[`articles/`]" "[`examples/articles/`]" text "${text}")
  string(REPLACE "](art/)" "](examples/art/)" text "${text}")
  string(REPLACE "[`art/`]" "[`examples/art/`]" text "${text}")
  string(REPLACE "--from-ansi issue/art/lantern.ans" "--from-ansi examples/art/lantern.ans" text "${text}")
else()
  message(FATAL_ERROR "KIND is readme or guide")
endif()
# Any other relative link names a file of the source tree alone: its text stays, the link goes.
string(REGEX REPLACE "\\[([^]]*)\\]\\((bench|src|tests|scripts|tools|issue|doc)/[^)]*\\)" "\\1" text "${text}")
file(WRITE ${OUT} "${text}")
