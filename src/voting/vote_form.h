// The poll: the vote form over the vote screen and the vote file it writes.
#pragma once

// Takes the three answers and writes the vote file; returns when it is written.
void vote_form();
