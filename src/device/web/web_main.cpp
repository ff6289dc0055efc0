// SPDX-License-Identifier: MIT
// The browser edition's main(): starts the reader, which ends the program itself. The page takes no
// options: the settings keep their defaults, the issue and the vote file in the current directory,
// the device's one directory (web_file_table.h), where the issue the page fetched stands.
#include "shell/reader.h"

int main() { return reader_start(); }
