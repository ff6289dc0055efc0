// SPDX-License-Identifier: MIT
// The browser edition's main(): starts the reader, which ends the program itself. The page takes no
// options: the settings keep their defaults, the issue and the vote file in the current directory
// of the program's file system, where the page has put the issue it fetched.
#include "shell/reader.h"

int main() { return reader_start(); }
