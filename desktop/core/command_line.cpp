#include "desktop/core/command_line.h"

#include <QDir>

#include <algorithm>
#include <utility>

namespace halvorune::desktop {
namespace {

constexpr std::pair<QStringView, std::optional<QString> CommandLine::*> value_options[] = {
    {u"--profile", &CommandLine::profile},
    {u"--config", &CommandLine::config},
    {u"--status-file", &CommandLine::status_file},
};

constexpr std::pair<QStringView, bool CommandLine::*> flags[] = {
    {u"--print-config", &CommandLine::print_config},
    {u"--self-test", &CommandLine::self_test},
    {u"--version", &CommandLine::version},
    {u"--help", &CommandLine::help},
    {u"-h", &CommandLine::help},
    {u"--send-diagnostics", &CommandLine::send_diagnostics},
    {u"--update", &CommandLine::update},
};

}  // namespace

Result<CommandLine, QString> parse_command_line(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const qsizetype equals = argument.indexOf(u'=');
        for (const auto& [name, field] : value_options) {
            if (argument.left(equals) != name) continue;
            const QString value = equals < 0 ? arguments.value(++i) : argument.mid(equals + 1);
            if (value.isEmpty()) return Failure{QString("%1 needs a value").arg(name)};
            line.*field = value;
        }
        for (const auto& [name, field] : flags) {
            if (argument == name) line.*field = true;
        }
    }
    return line;
}

bool is_plain_start(const CommandLine& line) {
    return std::ranges::none_of(flags, [&](const auto& flag) { return line.*flag.second; });
}

CommandLine with_paths_from(CommandLine line, const QString& folder) {
    if (folder.isEmpty()) return line;
    for (const auto& [name, field] : value_options) {
        if (line.*field) line.*field = QDir(folder).absoluteFilePath(*(line.*field));
    }
    return line;
}

}  // namespace halvorune::desktop
