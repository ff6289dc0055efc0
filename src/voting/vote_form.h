// SPDX-License-Identifier: MIT
// The poll: the vote form over the vote screen, its three answers, and the vote file it writes.
#pragma once

#include "base/bounded_string.h"

// The answers of the latest visit, each one character shorter than its field: a field typed full
// shows its last character but does not keep it. Set and read only by vote_form.
extern BoundedString<17> answer_handle;
extern BoundedString<28> answer_would_pay;
extern BoundedString<34> answer_how_much;

// Takes the three answers and writes the vote file; returns when it is written, the form still on
// the screen, the cursor hidden and text_attr 9.
void vote_form();

// The three answers empty, as at the program's start (reader_reset).
void vote_form_reset();
