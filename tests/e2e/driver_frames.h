// SPDX-License-Identifier: MIT
// The frames the device driver shows, shared by the driver and the tests that read them back.
#pragma once

#include "terminal/terminal.h"

// Every byte value 0-255 in the cells, each with another attribute, so that every byte meets
// many colours, the blink bit and every combination of foreground and background.
inline Cell driver_bytes_cell(int index) {
    return Cell{static_cast<std::uint8_t>(index & 0xFF),
                static_cast<std::uint8_t>((index * 13 + (index >> 8) * 7) & 0xFF)};
}
