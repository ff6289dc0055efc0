// SPDX-License-Identifier: MIT
// The benchmarks' device: the seam's functions over a list of key codes.
#pragma once

#include <span>

#include "terminal/terminal.h"

// The keys terminal_read_key gives from now on, in turn.
void bench_device_keys(std::span<const int> list);
