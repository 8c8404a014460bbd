// What the command-line modes say: results on the standard output, messages on the standard error.
#pragma once

#include <QString>

namespace halvorune::desktop {

// Lets a program without a console of its own write to its parent's.
void attach_console();

void print_usage();
void print_version();
void print_progress(const QString& message);
void print_error(const QString& message);

}  // namespace halvorune::desktop
