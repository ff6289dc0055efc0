// The quillmere executable: reads the options into the settings record, opens the device, starts
// the console and runs the main menu, which ends the program itself.
#include "screen/console.h"
#include "shell/main_menu.h"
#include "shell/options.h"

int main(int argc, char** argv) {
    int status = 0;
    if (!options_start(argc, argv, status)) return status;
    terminal_start();
    console_start();
    main_menu();
}
