// quillmere-votes: the editors' export of the vote spool. All it does is hand its arguments to the
// export's rules.
#include <iostream>
#include <string>
#include <vector>

#include "vote_export.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return vote_export_run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
