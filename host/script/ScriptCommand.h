// `tkvhost run`: loads the sibling and plug-in bundles and runs one script.
#pragma once

#include <string>

namespace CLI {
class App;
}
namespace host {
class Host;
}

namespace tkvscript {

class Interpreter;

// The text of `tkvhost run --help`.
const char *ScriptCommandHelp();

// Reads, parses and runs the script at `path` on the host (bundles already loaded), printing to
// stdout. Errors and an uncaught exception go to stderr as "FILE:LINE:COLUMN: error: ...".
// Returns the exit status: 0, or 1 when the script fails.
// With `show`, the windows are on the display (TKVScreenOpen) and the run goes on after the
// script's last statement until its last window closes.
int RunScriptFile(const std::string &path, bool show = false, bool disassemble = false);

// What `tkvhost run` and `tkvhost repl` prepare the host with: the bundles and the trace.
struct HostOptions {
    bool trace = false;
    bool loadSibling = true;
    bool loadPlugin = true;
    std::string plugin;  // the bundles beside this program unless given
    std::string sibling;
};
HostOptions DefaultHostOptions();
// --trace, --no-sibling, --no-plugin, --plugin PATH and --sibling PATH.
void AddHostOptions(CLI::App &app, HostOptions &options);

// Registers the host classes and loads the sibling bundle, then the plug-in bundle; installs the
// trace and the fatal paths (the plug-in ending the application, the toolkit aborting), which
// name the statement that WatchRun's interpreter was running. Prints why, after "COMMAND: ", and
// returns false when a bundle cannot be loaded.
bool PrepareHost(const HostOptions &options, const char *command);
// Ends the trace.
void FinishHost(const HostOptions &options);
// The run the fatal paths name: `interpreter`'s running statement, in `scriptName`; nullptr for none.
void WatchRun(const std::string &scriptName, const Interpreter *interpreter);

// After the script's variables are gone, nothing of the host's should be alive. Returns true when
// nothing is; otherwise names what is left on stderr.
bool ReportLeftovers(host::Host &host);

}  // namespace tkvscript
