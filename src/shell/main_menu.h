// SPDX-License-Identifier: MIT
// The program's top level: the main menu over the MainScreen, and the closing screen.
#pragma once

// Runs the main menu until the program ends; never returns.
[[noreturn]] void main_menu();
// The closing screen, one key, exit status 0.
[[noreturn]] void exit_program();
