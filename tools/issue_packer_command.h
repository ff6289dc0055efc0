// SPDX-License-Identifier: MIT
// The packer's command line, over the source rules of formats/issue_packer.h.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The command: "quillmere-pack [--list] [-o FILE] SOURCE..." or "quillmere-pack --from-ansi ART
// --id X [--title T] [--author A]". Messages go to `err`, the listing and the imported source to
// `out`. Returns the exit status: 0 packed (or checked), 1 refused, 2 a usage or file error. A
// refused issue writes nothing; the output is replaced whole or not at all.
int issue_packer_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
