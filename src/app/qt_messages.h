// What Qt says that the program does not pass on.
#pragma once
#include <QString>

// The offscreen platform's note that it has no runtime directory, which the
// program never uses, in the window and in batch mode alike.
bool is_runtime_dir_note(const QString& text);
