// SPDX-License-Identifier: MIT
// The four built-in pictures in the crunched code, as constants: the build crunches their source art
// (src/screen/art/) into a generated file of these with tools/picture_encoder. The code itself is
// described where it is decoded, in screen/pictures.cpp.
#pragma once

#include <cstdint>

struct CrunchedScreen {
    const std::uint8_t* data;  // the crunched bytes, operands included
    std::uint16_t length;      // their count
};

extern const CrunchedScreen MainScreen;
extern const CrunchedScreen ExitScreen;
extern const CrunchedScreen ViewerHeaderScreen;
extern const CrunchedScreen VoteScreen;
