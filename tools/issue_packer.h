// The issue packer: turns the editors' article sources (UTF-8 text, a small header, then the lines)
// into the article file the reader opens, and refuses, with file and line, anything the reader
// could not find, would cut or would show wrongly. The source format is described in the .cpp.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// One refusal (or warning) about a source, shown as "file:line: message".
struct PackerProblem {
    std::string file;
    int line = 0;
    std::string message;
    bool warning = false;  // shown, but the issue is still packed
};

std::ostream& operator<<(std::ostream& out, const PackerProblem& problem);

// An article as read from its source. Every text is already in code-page-437 bytes.
struct PackerArticle {
    std::string file;
    int id_line = 0;  // where its id stands, for the duplicate-id message
    std::string id;
    std::string author;
    std::string title;
    std::vector<std::string> lines;
};

// A source handed to the packer: its name, as messages show it, and its whole text.
struct PackerSource {
    std::string name;
    std::string text;
};

struct PackerResult {
    std::vector<PackerArticle> articles;  // in the order of the sources
    std::vector<PackerProblem> problems;  // refusals and warnings, by source and then by line
    std::string packed;                   // the article file's bytes; empty when anything was refused

    bool refused() const;
};

// The number of screen cells a line takes when the colour-code writer writes it: every character
// but those of a matching "|NN" (00-19) or "|Bn" (0-7) code.
std::size_t issue_packer_visible_width(std::string_view line);

// Reads one source and appends its problems; the article is only sound if none was a refusal.
PackerArticle issue_packer_read_source(const PackerSource& source, std::vector<PackerProblem>& problems);

// The article file for sound articles, in order: each a header line and its text lines, CR LF ends.
std::string issue_packer_pack(const std::vector<PackerArticle>& articles);

// Reads every source, checks the ids across them and packs the issue unless something was refused.
PackerResult issue_packer_pack_sources(const std::vector<PackerSource>& sources);

// The command: "issue_packer [--list] [-o FILE] SOURCE...". Messages go to `err`, the listing to
// `out`. Returns the exit status: 0 packed (or checked), 1 refused, 2 a usage or file error. A
// refused issue writes nothing; the output is replaced whole or not at all.
int issue_packer_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
