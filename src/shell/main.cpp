// The quillmere executable: opens the device, starts the console and runs the main menu, which ends
// the program itself.
#include "screen/console.h"
#include "shell/main_menu.h"

int main() {
    terminal_start();
    console_start();
    main_menu();
}
