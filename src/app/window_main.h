// The window: what `tarnwell` without arguments starts.
#pragma once

// Runs the program with its windows until the main window closes; the exit
// status. Without a display it says so and points to batch mode.
int run_window(int argc, char** argv);
