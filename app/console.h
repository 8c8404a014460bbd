// What the command-line modes say: results on the standard output, messages on the standard error.
#pragma once

#include <QString>

#include "desktop/core/command_line.h"

namespace halvorune::desktop {

// Lets a program without a console of its own write to its parent's.
void attach_console();

// Whether the modes of `command_line` write to the console of the program's caller. --update and
// --send-diagnostics don't: attached from cmd, a GUI program's output would land after the prompt has come
// back, under whatever the member types next; their exit code and the log tell their outcome.
bool speaks_to_console(const CommandLine& command_line);

void print_usage();
void print_version();
void print_progress(const QString& message);
void print_error(const QString& message);

}  // namespace halvorune::desktop
