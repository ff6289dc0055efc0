// Placeholder until the vote form lands: returns at once.
#include "voting/vote_form.h"

void vote_form() {}
