// SPDX-License-Identifier: MIT
// The packer's command line: packing or checking sources into an article file written whole or not
// at all, and the import of a piece of ANSI art as an article source.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "issue_packer_command.h"

#include "ansi_import.h"
#include "base/command_line.h"
#include "base/quoted.h"
#include "formats/issue_packer.h"
#include "tool_command_line.h"
#include "tool_output.h"

namespace {

// Sorts the arguments into one of two modes, then either turns one piece of ANSI art into article
// source on the output stream or reads the named sources into memory and packs them together. Both
// modes print their problems through the same helper and share the exit codes: 0 for success, 1
// when the content is refused, 2 for a bad command line or a file that cannot be read or written.
// The article file is touched only after packing has succeeded, so a refused run leaves an earlier
// one as it was.
constexpr std::string_view program = "quillmere-pack";

enum Option {
    output_option,
    list_option,
    strict_option,
    from_ansi_option,
    id_option,
    title_option,
    author_option,
    crop_option,
};

constexpr CommandLineOption options[] = {
    {"output", 'o', "FILE", "write the article file to FILE, whole or not at all", output_option},
    {"list", 0, "", "name each article: its id, length, title and author", list_option},
    {"strict", 0, "", "refuse what would only be warned of", strict_option},
    {"from-ansi", 0, "ART", "print the article source for the ANSI art in ART", from_ansi_option},
    {"id", 0, "ID", "the imported article's id (a digit or A-Z)", id_option},
    {"title", 0, "TITLE", "the imported article's title", title_option},
    {"author", 0, "AUTHOR", "the imported article's author", author_option},
    {"crop", 0, "", "keep the first 79 columns of wider art", crop_option},
};
constexpr std::string_view usages[] = {
    "[--list] [--strict] [-o FILE] [--] SOURCE...",
    "--from-ansi ART --id ID [--title TITLE] [--author AUTHOR]",
};
constexpr CommandLineProgram command_line{
    program, options, usages,
    "Packs article sources into an article file (qm1.dat); without -o it only checks\n"
    "them. With --from-ansi it prints the article source for a piece of ANSI art.",
    true};

// Prints the problems; with --strict a warning is a refusal, shown as one. True when any refuses.
bool report(const std::vector<PackerProblem>& problems, bool strict, std::ostream& err) {
    bool refused = false;
    for (PackerProblem problem : problems) {
        if (strict) problem.warning = false;
        refused = refused || !problem.warning;
        if (problem.file.empty()) err << program << ": ";
        err << problem << "\n";
    }
    return refused;
}

// Written as the vote file is (tool_output.h): beside the target under a name nobody can
// guess, flushed and renamed over it, so that a reader never sees half an issue, two packs at once
// leave one whole issue, and no link planted in the directory is ever followed.
bool write_whole(const std::string& path, const std::string& bytes, std::ostream& err) {
    const std::string error = tool_write_file(path, bytes);
    if (error.empty()) return true;
    err << program << ": cannot write " << quote_bytes(path) << ": " << error << "\n";
    return false;
}

}  // namespace

int issue_packer_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> output;
    std::optional<std::string> art;
    AnsiImport fields;
    bool has_id = false;
    bool list = false;
    bool strict = false;
    std::vector<std::string> names;
    ToolCommandLine line(command_line, args, out, err);
    const auto refuse = [&](std::initializer_list<std::string_view> pieces) { return line.refuse(pieces); };
    for (CommandLineItem item = line.next(); item.kind != CommandLineKind::end; item = line.next()) {
        const std::string value(item.value);
        if (item.kind == CommandLineKind::operand) {
            names.push_back(value);
            continue;
        }
        switch (item.id) {
        case output_option:
            if (value.empty()) return refuse({"option '", item.spelled, "' needs a non-empty FILE"});
            output = value;
            break;
        case list_option: list = true; break;
        case strict_option: strict = true; break;
        case crop_option: fields.crop = true; break;
        case from_ansi_option: art = value; break;
        case id_option: fields.id = value, has_id = true; break;
        case title_option: fields.title = value; break;
        case author_option: fields.author = value; break;
        }
    }
    if (line.status()) return *line.status();
    const bool import_fields = has_id || fields.title || fields.author;
    if (art && !has_id) return refuse({"--from-ansi needs --id"});
    if (art && (output || list || !names.empty())) return refuse({"--from-ansi takes no SOURCE, -o or --list"});
    if (!art && (import_fields || fields.crop)) return refuse({"--id, --title, --author and --crop go with --from-ansi"});
    if (!art && names.empty()) return refuse({"no SOURCE to pack"});

    if (art) {
        std::string bytes;
        std::string error;
        if (!issue_packer_read_file(*art, bytes, error)) {
            err << program << ": cannot read " << quote_bytes(*art) << ": " << error << "\n";
            return 2;
        }
        const AnsiImportResult result = ansi_import(*art, bytes, fields);
        if (report(result.problems, strict, err)) return 1;
        out << result.source;
        return 0;
    }

    std::vector<PackerSource> sources;
    for (const std::string& name : names) {
        std::string text;
        std::string error;
        if (!issue_packer_read_file(name, text, error)) {
            err << program << ": cannot read " << quote_bytes(name) << ": " << error << "\n";
            return 2;
        }
        sources.push_back({name, std::move(text)});
    }

    const PackerResult result = issue_packer_pack_sources(sources);
    if (report(result.problems, strict, err)) {
        err << program << ": refused; " << (output ? "nothing written" : "the issue would not pack")
            << (strict && !result.refused() ? " (--strict: warnings refuse)" : "") << "\n";
        return 1;
    }
    if (list) {
        for (const PackerArticle& article : result.articles) {
            out << article.file << ": id " << issue_packer_glyphs(article.id) << ", " << article.lines.size()
                << " lines, \"" << issue_packer_glyphs(article.title) << "\" by "
                << issue_packer_glyphs(article.author) << "\n";
        }
    }
    if (output && !write_whole(*output, result.packed, err)) return 2;
    return 0;
}
