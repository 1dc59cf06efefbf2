// tkvhost: the scripting-host stand-in's command line.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "tkvhost/BundlePaths.h"
#include "tkvhost/ClassDump.h"
#include "tkvhost/Host.h"
#include "tkvhost/Script.h"

// Replaced by the script front end when it is linked in.
__attribute__((weak)) int RunScriptCommand(int, char **) {
    std::fprintf(stderr, "tkvhost run: the script front end is not part of this build\n");
    return 2;
}
__attribute__((weak)) int RunReplCommand(int, char **) {
    std::fprintf(stderr, "tkvhost repl: the script front end is not part of this build\n");
    return 2;
}
__attribute__((weak)) void RegisterScriptHostClasses() {}

namespace {

const char kVersion[] = "tkvhost " TKV_VERSION ": REALbasic host stand-in, plug-in interface version 9, 32-bit x86";

const char kAbout[] =
    "The stand-in for the scripting host: loads plug-in bundles, keeps the classes they register\n"
    "and calls their functions by declaration.";

const char kFooter[] =
    "Commands:\n"
    "  classes [NAME] [--json] [--plugin PATH] [--sibling PATH] [--no-sibling]\n"
    "      Without NAME: every class the host and the loaded bundles register, with its\n"
    "      superclass. With NAME: that class's constructors, properties, methods, shared\n"
    "      methods, constants and events, inherited members listed under their class.\n"
    "      --json prints the plug-in's registration records as read from their words.\n"
    "  run [--trace] [--check-leaks] [--show] [--plugin PATH] [--sibling PATH] [--no-sibling] [--no-plugin] FILE\n"
    "      Runs a script written in a small subset of REALbasic; see tkvhost run --help.\n"
    "  repl [--trace] [--check-leaks] [--history FILE] [--plugin PATH] [--sibling PATH] ...\n"
    "      An interactive prompt: statements run as they are typed, blocks once closed; line\n"
    "      editing, history and Tab completion of names on a terminal. See tkvhost repl --help.\n"
    "  help [COMMAND]\n"
    "      This text, or a command's.\n"
    "Options may come in any order. Bundles are looked for next to this program, in\n"
    "../lib/libTKVSiblings.so and ../lib/libTKVCocoa.so; the sibling bundle loads first.\n"
    "\n"
    "Exit status: 0 on success; 1 when a bundle cannot be loaded, a class is unknown, a run\n"
    "fails or the output cannot be written; 2 for bad usage.\n";

struct ClassesOptions {
    std::string name;
    bool json = false;
    bool noSibling = false;
    std::string plugin;
    std::string sibling;
};

int ClassesCommand(const ClassesOptions &options) {
    host::Host &host = host::Host::Instance();
    RegisterScriptHostClasses();  // Window and Control first: the plug-in extends them
    host.SetMessageBoxCallback([](const std::string &text) { std::fprintf(stderr, "message box: %s\n", text.c_str()); });
    std::string error;
    if (!options.noSibling && !host.LoadBundle(options.sibling, &error)) {
        std::fprintf(stderr, "tkvhost classes: %s\n", error.c_str());
        return 1;
    }
    host::Bundle *bundle = host.LoadBundle(options.plugin, &error);
    if (!bundle) {
        std::fprintf(stderr, "tkvhost classes: %s\n", error.c_str());
        return 1;
    }
    std::string out;
    if (options.name.empty()) {
        out = options.json ? host::ClassesJson(*bundle) : host::ClassListing(host);
        if (!options.json) out += "\n`tkvhost classes NAME` shows one class with its members.\n";
    } else {
        const host::ClassInfo *cls = host::FindListedClass(host, options.name);
        if (!cls) {
            std::fprintf(stderr, "tkvhost classes: %s\n", host::UnknownClassMessage(host, options.name).c_str());
            return 1;
        }
        out = options.json ? host::ClassJson(host, *cls) : host::ClassDetail(*cls);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Both output streams flushed; false (with errno set) when something could not be written.
bool OutputWritten() {
    std::cout.flush();
    bool ok = static_cast<bool>(std::cout);
    if (std::fflush(stdout) != 0) ok = false;
    if (std::ferror(stdout)) ok = false;
    return ok;
}

int Finish(int status) {
    if (OutputWritten()) return status;
    int error = errno ? errno : EIO;
    std::fprintf(stderr, "tkvhost: cannot write the output: %s\n", std::strerror(error));
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char **argv) {
    host::BundlePaths bundles = host::DefaultBundlePaths();
    CLI::App app{kAbout, "tkvhost"};
    app.footer(kFooter);
    app.set_version_flag("--version", kVersion, "Print the version and exit");
    app.require_subcommand(1);

    ClassesOptions classes;
    classes.plugin = bundles.plugin;
    classes.sibling = bundles.sibling;
    // The commands are listed by the footer, with their options; CLI11's own list is hidden.
    CLI::App *classesCommand = app.add_subcommand("classes", "List the registered classes, or one class with its members");
    classesCommand->group("");
    classesCommand->add_option("NAME", classes.name, "A class to show with its members (case-insensitive)")->type_name("");
    classesCommand->add_flag("--json", classes.json, "Print the registration records as JSON");
    classesCommand->add_option("--plugin", classes.plugin, "The plug-in bundle")->type_name("PATH")->capture_default_str();
    classesCommand->add_option("--sibling", classes.sibling, "The sibling bundle")->type_name("PATH")->capture_default_str();
    classesCommand->add_flag("--no-sibling", classes.noSibling, "Load the plug-in alone");
    classesCommand->footer(
        "Without NAME: the host's own classes, then each bundle's records in registration order,\n"
        "with superclass and member counts; with --json, the plug-in bundle's records as\n"
        "{\"pluginVersion\", \"records\": [...]}. With NAME: the class's constructors, properties,\n"
        "methods, shared methods, constants and events with their declarations (with --json,\n"
        "{\"name\", \"records\": [...]}, the records registered under that name).\n"
        "An unknown NAME exits 1 and names the nearest classes.");

    CLI::App *helpCommand = app.add_subcommand("help", "Print this text, or a command's (help COMMAND)");
    helpCommand->group("");
    std::string helpTopic;
    helpCommand->add_option("COMMAND", helpTopic);

    if (argc < 2) {
        std::cerr << app.help();
        return Finish(2);
    }
    std::string first = argv[1];
    if (first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
        std::cerr << "tkvhost: unknown option \"" << first << "\" (see tkvhost --help)\n";
        return Finish(2);
    }
    if (first[0] != '-' && first != "classes" && first != "run" && first != "repl" && first != "help") {
        std::cerr << "tkvhost: unknown command \"" << argv[1] << "\" (the commands are classes, run, repl and help)\n\n"
                  << app.help();
        return Finish(2);
    }
    // These parse their own options.
    if (first == "run") return Finish(RunScriptCommand(argc - 1, argv + 1));
    if (first == "repl") return Finish(RunReplCommand(argc - 1, argv + 1));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (e.get_exit_code() == 0) return Finish(app.exit(e));  // --help, --version: on stdout
        std::cerr << "tkvhost: " << e.what() << "\n(see tkvhost --help)\n";
        return Finish(2);
    }

    if (*helpCommand) {
        if (helpTopic.empty()) {
            std::cout << app.help();
        } else if (helpTopic == "classes") {
            std::cout << classesCommand->help("tkvhost");
        } else if (helpTopic == "run" || helpTopic == "repl") {
            char helpFlag[] = "--help";
            char *args[] = {helpTopic.data(), helpFlag, nullptr};
            return Finish(helpTopic == "run" ? RunScriptCommand(2, args) : RunReplCommand(2, args));
        } else {
            std::cerr << "tkvhost help: no command \"" << helpTopic << "\" (the commands are classes, run, repl and help)\n";
            return Finish(2);
        }
        return Finish(0);
    }
    return Finish(ClassesCommand(classes));
}
