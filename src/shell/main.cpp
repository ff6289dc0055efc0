// The quillmere executable: reads the options into the settings record and starts the reader,
// which ends the program itself.
#include "shell/options.h"
#include "shell/reader.h"

int main(int argc, char** argv) {
    int status = 0;
    if (!options_start(argc, argv, status)) return status;
    return reader_start();
}
