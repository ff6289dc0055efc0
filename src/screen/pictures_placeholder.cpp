// Placeholder pictures until the art lands: each draws one row with its name.
#include "screen/pictures.h"

namespace {
constexpr std::uint8_t main_data[] = {7, 16, 'm', 'a', 'i', 'n', 24};
constexpr std::uint8_t exit_data[] = {7, 16, 'e', 'x', 'i', 't', 24};
constexpr std::uint8_t header_data[] = {7, 16, 'h', 'e', 'a', 'd', 24};
constexpr std::uint8_t vote_data[] = {7, 16, 'v', 'o', 't', 'e', 24};
}  // namespace

const CrunchedScreen MainScreen{main_data, sizeof main_data};
const CrunchedScreen ExitScreen{exit_data, sizeof exit_data};
const CrunchedScreen ViewerHeaderScreen{header_data, sizeof header_data};
const CrunchedScreen VoteScreen{vote_data, sizeof vote_data};
