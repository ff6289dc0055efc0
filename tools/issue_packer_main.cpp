// SPDX-License-Identifier: MIT
// The issue packer's command: editors run it on their article sources and their art, and the build
// runs it on the bundled sample issue. All it does is hand its arguments to the packer's rules.
#include <iostream>
#include <string>
#include <vector>

#include "issue_packer_command.h"

int main(int argc, char** argv) {
    return issue_packer_run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
