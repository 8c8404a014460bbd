// The program's options. Arguments that match none are ignored, so Qt's own pass through.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "base/result.h"

namespace halvorune::desktop {

struct CommandLine {
    std::optional<QString> profile;
    std::optional<QString> config;
    std::optional<QString> status_file;
    bool print_config = false;
    bool self_test = false;
    bool version = false;
    bool help = false;
    bool send_diagnostics = false;
    bool update = false;
};

// The first argument is the program's own path.
Result<CommandLine, QString> parse_command_line(const QStringList& arguments);

// A start of the window for the member to work in, with no mode. Only such a start takes a downloaded release
// in: a mode runs the release that is there, so that what it prints and its exit code reach its caller.
bool is_plain_start(const CommandLine& line);

// The line with its relative paths made absolute in `folder`, the one that the member started the program in:
// the program itself runs from elsewhere.
CommandLine with_paths_from(CommandLine line, const QString& folder);

}  // namespace halvorune::desktop
