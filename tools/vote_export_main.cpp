// SPDX-License-Identifier: MIT
// quillmere-votes: the editors' export of the vote spool. All it does is hand its arguments to the
// export's rules, and the tally's picture where the build has one.
#include <iostream>
#include <string>
#include <vector>

#include "vote_export.h"
#ifdef QUILLMERE_TALLY_PICTURE
#include "vote_tally_picture.h"
#endif

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    VoteTallyPicture picture;
#ifdef QUILLMERE_TALLY_PICTURE
    picture = vote_tally_write_picture;
#endif
    return vote_export_run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, picture);
}
