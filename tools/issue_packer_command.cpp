// The packer's command line: packing or checking sources into an article file written whole or not
// at all, and the import of a piece of ANSI art as an article source.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "issue_packer_command.h"

#include "ansi_import.h"
#include "formats/issue_packer.h"

namespace {

constexpr std::string_view program = "quillmere-pack";

std::string usage() {
    const std::string name(program);
    return "usage: " + name + " [--list] [-o ARTICLE_FILE] SOURCE...\n"
           "       " + name + " --from-ansi ART --id ID [--title TITLE] [--author AUTHOR]\n"
           "Packs article sources into an article file (qm1.dat); without -o it only checks them.\n"
           "With --from-ansi it prints the article source for a piece of ANSI art.\n";
}

void report(const std::vector<PackerProblem>& problems, std::ostream& err) {
    for (const PackerProblem& problem : problems) {
        if (problem.file.empty()) err << program << ": ";
        err << problem << "\n";
    }
}

bool write_whole(const std::string& path, const std::string& bytes, std::ostream& err) {
    // Written beside the target and renamed over it, so a reader never sees half an issue.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        err << program << ": cannot write " << temporary << ": " << std::strerror(errno) << "\n";
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written) written = false, error = errno;
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) written = false, error = errno;
    if (!written) {
        err << program << ": cannot write " << path << ": " << std::strerror(error) << "\n";
        std::remove(temporary.c_str());
    }
    return written;
}

}  // namespace

int issue_packer_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> output;
    std::optional<std::string> art;
    AnsiImport fields;
    bool has_id = false;
    bool list = false;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (arg == "-o" && has_value) {
            output = args[++i];
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--from-ansi" && has_value) {
            art = args[++i];
        } else if (arg == "--id" && has_value) {
            fields.id = args[++i], has_id = true;
        } else if (arg == "--title" && has_value) {
            fields.title = args[++i];
        } else if (arg == "--author" && has_value) {
            fields.author = args[++i];
        } else if (arg == "-h" || arg == "--help") {
            out << usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            err << program << ": unknown option or missing value: " << arg << "\n" << usage();
            return 2;
        } else {
            names.push_back(arg);
        }
    }
    const bool import_fields = has_id || fields.title || fields.author;
    if (art ? (!has_id || output || list || !names.empty()) : (import_fields || names.empty())) {
        err << usage();
        return 2;
    }

    if (art) {
        std::string bytes;
        std::string error;
        if (!issue_packer_read_file(*art, bytes, error)) {
            err << program << ": cannot read " << *art << ": " << error << "\n";
            return 2;
        }
        const AnsiImportResult result = ansi_import(*art, bytes, fields);
        report(result.problems, err);
        if (result.refused()) return 1;
        out << result.source;
        return 0;
    }

    std::vector<PackerSource> sources;
    for (const std::string& name : names) {
        std::string text;
        std::string error;
        if (!issue_packer_read_file(name, text, error)) {
            err << program << ": cannot read " << name << ": " << error << "\n";
            return 2;
        }
        sources.push_back({name, std::move(text)});
    }

    const PackerResult result = issue_packer_pack_sources(sources);
    report(result.problems, err);
    if (result.refused()) {
        err << program << ": refused; " << (output ? "nothing written" : "the issue would not pack") << "\n";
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
