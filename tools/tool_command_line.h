// SPDX-License-Identifier: MIT
// A tool's command line over base/command_line for the tools that answer on streams: the arguments
// read as the reader reads them, with the help, the version and a refusal written where they go.
#pragma once

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"

class ToolCommandLine {
public:
    ToolCommandLine(const CommandLineProgram& program, const std::vector<std::string>& arguments,
                    std::ostream& out, std::ostream& err)
        : argv_(argv_of(program, arguments)),
          reader_(program, static_cast<int>(argv_.size()), argv_.data()),
          out_(out),
          err_(err) {}
    ToolCommandLine(const ToolCommandLine&) = delete;  // the reader holds argv_'s pointers
    ToolCommandLine& operator=(const ToolCommandLine&) = delete;

    // The next option or operand, or the end. The help and the version go to `out` and a refusal
    // to `err` at once, and the reading ends there with status() the status to end with.
    CommandLineItem next() {
        CommandLineItem item = reader_.next();
        if (item.kind == CommandLineKind::help || item.kind == CommandLineKind::version) {
            out_ << reader_.text().view();
            status_ = 0;
            item.kind = CommandLineKind::end;
        } else if (item.kind == CommandLineKind::refused) {
            err_ << reader_.text().view();
            status_ = command_line_usage_status;
            item.kind = CommandLineKind::end;
        }
        return item;
    }

    // Set once the help, the version or a refusal has ended the reading.
    std::optional<int> status() const { return status_; }

    // Refuses the command line with `pieces` (as CommandLineReader::refuse does) on `err`; the
    // status to end with.
    int refuse(std::initializer_list<std::string_view> pieces) {
        reader_.refuse(pieces);
        err_ << reader_.text().view();
        return command_line_usage_status;
    }

private:
    static std::vector<const char*> argv_of(const CommandLineProgram& program,
                                            const std::vector<std::string>& arguments) {
        std::vector<const char*> argv = {program.name.data()};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return argv;
    }

    std::vector<const char*> argv_;
    CommandLineReader reader_;
    std::ostream& out_;
    std::ostream& err_;
    std::optional<int> status_;
};
