// SPDX-License-Identifier: MIT
// The reader as a whole: its start, and the program-wide records it runs on, named in one place.
//
//   record                                   owner                      start state
//   console (cells, cursor, text_attr)       screen/console.cpp         blank grey cells, cursor (1, 1)
//   the viewer's band as last drawn          articles/viewer.cpp        nothing noted
//   the article file and its buffer          articles/article_file.cpp  closed, nothing held
//   article_header, article_lines,           articles/article_file.cpp  empty
//     header_buffer, count_text
//   the vote in hand, the temporary's lock   voting/vote_file.cpp       none
//   answer_handle, answer_would_pay,         voting/vote_form.cpp       empty
//     answer_how_much
//   the preview's article and temporary      shell/preview.cpp          none, no file
//   the settings                             base/settings.cpp          every path empty
//
// A process starts with all of them in that state. The device keeps its own (the scripted device
// is reset by scripted_reset). Scratch buffers filled afresh at each use (the end's lines, the
// words after a failed vote, options_start's record and text) carry nothing from one run to the
// next and are not records.
#pragma once

// Every record above in its start state: what the tests and the tools that run the reader more than
// once in a process call before each run. Allocates nothing.
void reader_reset();

// The device opened and the console started: the first steps of every run, the main menu's and the
// preview's (preview_start).
void reader_open();

// The reader's start, once the settings are installed: the device opened, the console started, and
// the main menu runs until the program ends.
int reader_start();
