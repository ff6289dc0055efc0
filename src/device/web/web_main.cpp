// The browser edition's main(): opens the device, starts the console and runs the main menu, which
// ends the program itself. The page takes no options: the settings keep their defaults, the issue
// and the vote file in the current directory of the program's file system, where the page has put
// the issue it fetched.
#include "screen/console.h"
#include "shell/main_menu.h"

int main() {
    terminal_start();
    console_start();
    main_menu();
}
