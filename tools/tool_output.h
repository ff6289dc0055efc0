// SPDX-License-Identifier: MIT
// The file a tool writes (quillmere-pack's article file, quillmere-shot's picture), replaced as the
// vote file is (base/durable_file.h): beside its place under a name nobody can guess, made with
// O_CREAT|O_EXCL|O_NOFOLLOW so that no link planted in the directory is ever followed, flushed and
// renamed over it, so that a reader of the name finds the old file or the whole new one and two
// tools writing it at once leave one of theirs whole.
#pragma once

#include <string>
#include <string_view>

// Writes `bytes` as `path`. A directory of that name is never replaced, nor a regular file this
// user may not write; a regular file replaced keeps its permissions (less the umask), a new one
// (and one that replaces a link, which is replaced as a name, never followed) takes 0644 less the
// umask. Empty, or the system's reason.
std::string tool_write_file(const std::string& path, std::string_view bytes);
