// SPDX-License-Identifier: MIT
// quillmere-shot's picture: the rasterized screen enlarged by a whole factor (each pixel a square
// of scale x scale) and written as an 8-bit RGB PNG through libpng. The file appears whole or not at
// all, written as the vote file is (tool_output.h): beside its place under a name nobody can
// guess, never through a link planted there, and renamed over it.
#pragma once

#include <string>

#include "raster/raster.h"

constexpr int shot_max_scale = 8;

// Writes `image` enlarged `scale` times (1 to shot_max_scale) to `path`. Returns an empty string,
// or what went wrong.
std::string shot_write_png(const std::string& path, const RasterImage& image, int scale);
