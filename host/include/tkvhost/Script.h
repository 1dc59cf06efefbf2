// The script front end's entries from tkvhost: `tkvhost run ...` (argv[0] is "run"), `tkvhost
// repl ...` (argv[0] is "repl"), and the host classes scripts use, for `tkvhost classes` to list
// beside the bundles' classes.
#pragma once

// Implemented in host/script/; tkvhost carries weak fallbacks that report or skip their absence.
int RunScriptCommand(int argc, char **argv);
int RunReplCommand(int argc, char **argv);
void RegisterScriptHostClasses();
