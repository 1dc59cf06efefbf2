#include "ScriptCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Checker.h"
#include "HostClasses.h"
#include "HostEvent.h"
#include "Interpreter.h"
#include "Parser.h"
#include "tkvhost/BundlePaths.h"
#include "tkvhost/Host.h"
#include "tkvhost/Script.h"

#include <TKVPlatform/Screen.h>
#include <TKVPlatform/Testing.h>
#undef Nil  // the runtime's null class; the engine has a Kind of that name

namespace tkvscript {

const char *ScriptCommandHelp() {
    return "usage: tkvhost run [--trace] [--check-leaks] [--show] [--disassemble] [--plugin PATH]\n"
           "                   [--sibling PATH] [--no-sibling] [--no-plugin] FILE\n"
           "\n"
           "Loads the sibling bundle, then the plug-in bundle, and runs the script FILE, written in a\n"
           "small subset of the host's language (REALbasic). Keywords and names are case-insensitive.\n"
           "\n"
           "Options:\n"
           "  --trace          print each toolkit message the plug-in sends to stderr, one line each,\n"
           "                   \"trace: FILE:LINE: \" (the statement that sent it; FILE alone once the\n"
           "                   statements are over), then receiver class, selector, arguments\n"
           "  --check-leaks    after the script, fail when host objects, strings or arrays are still\n"
           "                   alive (its variables are gone by then), naming the classes left\n"
           "  --show           show the toolkit's windows on the X display that DISPLAY names, drawn by\n"
           "                   their views, and take the mouse and the keyboard as events; after the\n"
           "                   script's last statement the run goes on until its last window closes\n"
           "                   (exit 0) or Ctrl-C (exit 130); without a display it says so and exits 2\n"
           "  --disassemble    check the script and print the instructions it compiles to (the\n"
           "                   statements', then each Sub's and Function's) instead of running it\n"
           "  --plugin PATH    the plug-in bundle (default: ../lib/libTKVCocoa.so beside this program)\n"
           "  --sibling PATH   the sibling bundle (default: ../lib/libTKVSiblings.so)\n"
           "  --no-sibling     do not load the sibling bundle\n"
           "  --no-plugin      do not load the plug-in bundle (the language and host classes only)\n"
           "\n"
           "The language:\n"
           "  Dim x As Integer [= expr]        Dim a, b As String        Dim w As New Window(10, 50, 300, 200)\n"
           "  Dim list() As NSViewTKV          Const kTitled = 1         x = expr\n"
           "  obj.Property = expr\n"
           "  obj.Method(a, b)   obj.Method a, b   obj.Method            value = obj.Getter\n"
           "  ClassName.SharedMethod(...)      ClassName.CONSTANT        New ClassName(args)\n"
           "  If c Then ... ElseIf c Then ... Else ... End If           If c Then statement [Else statement]\n"
           "  For i [As Integer] = a To b [Step s] ... Next [i]          While c ... Wend\n"
           "  For Each x [As Type] In array ... Next [x]                 ClassName(object): a cast\n"
           "  Do [While c | Until c] ... Loop   or   Do ... Loop [While c | Until c]\n"
           "  Select Case x / Case a, b / Case Is > y / Case a To b / Case Else / End Select\n"
           "  Exit [For | While | Do | Sub | Function]                   Continue [For | While | Do]\n"
           "  Print expr                       Raise exceptionObject\n"
           "  Try ... Catch [e [As ClassName]] ... [Finally ...] End Try\n"
           "  Sub Name([ByRef | ByVal] p As Type [= constant], ...) ... End Sub\n"
           "  Function Name(...) As Type ... Return value ... End Function\n"
           "  AddHandler object.EventName, AddressOf Name      RemoveHandler object.EventName, AddressOf Name\n"
           "  Comments: ' text, // text, REM text. A line ending in \" _\" goes on on the next line.\n"
           "  Values: Integer, Double, Boolean (True, False), String (\"say \"\"hi\"\"\"), Nil, objects;\n"
           "  the empty string \"\" is the host's nil string, which reaches the plug-in as nil and reads,\n"
           "  joins, compares and prints as the empty String wherever a String is read back.\n"
           "  numbers 42, 2.5, 1e-3, &hFF (hexadecimal), &o17, &b101. A literal too large for a Double\n"
           "  (1e400) is an error; an integer literal must fit the 32-bit Integer: -2147483648 to\n"
           "  2147483647, or up to 32 bits written with &h, &o or &b,\n"
           "  whose upper half reads as negative numbers, as the host's constants do (&hFFFFFFFF is -1).\n"
           "  Arrays are declared without a size and start empty: Dim a() As Integer, a.Append 5.\n"
           "  Operators, from the tightest: . IsA ^ unary- Not, * / \\ Mod, + - &, = <> < > <= >= Is,\n"
           "  And, Or Xor. / always divides as Double; \\ and Mod are integer division and remainder.\n"
           "  + joins two Strings; & joins any two values as text. Text compares without regard to case.\n"
           "  And and Or on Booleans skip the right side when the left side decides; on integers they\n"
           "  work bit by bit. Is compares object identity.\n"
           "  Arguments are converted to the declared parameter types and results typed by the declared\n"
           "  result, by the host's rules; a variable passed where the declaration says byref receives\n"
           "  the value the plug-in writes. A call that matches no declaration is an error that lists\n"
           "  the candidates.\n"
           "  Types are those declared, as the host's compiler trusts them: a plug-in result is stored\n"
           "  as its declaration types it (the window at the top of a responder chain is an NSWindowTKV\n"
           "  declared NSResponderTKV) and passed where that class is declared, and a member is used\n"
           "  through the variable's declared class. An object declared as a class goes where that\n"
           "  class or an ancestor is declared; to a subclass it needs a cast, ClassName(x), which\n"
           "  raises IllegalCastException (a Try catches it) when the object is not of that class;\n"
           "  IsA tests the class. Values are converted to the type of the place that keeps them (a\n"
           "  variable, a property, a For Each variable, an array element added with Append) by the\n"
           "  same rules as arguments, before the run where the types show and again when it runs.\n"
           "  Select Case works out its subject once and runs the first Case it passes (text without\n"
           "  regard to case; a To b includes both ends), else Case Else. For Each meets the elements\n"
           "  from the first, those appended meanwhile too. Exit and Continue without a word act on the\n"
           "  innermost loop; Continue goes on with the next element, or with the loop's condition.\n"
           "  s = s + t on a String variable appends to it in place, so building a long text costs time\n"
           "  in proportion to what is appended.\n"
           "  For runs while the variable has not passed the end (none when the start or end is NaN);\n"
           "  a Step of 0 or NaN, or one too small to change a Double or Single variable, is an error.\n"
           "  Subs and Functions are declared outside every block, before or after their calls, which\n"
           "  take their arguments with or without parentheses (Name a, b or Name(a, b); a Function's\n"
           "  value may be dropped). Each call has its own parameters and locals; a procedure sees no\n"
           "  variable of the script's. A ByRef parameter takes a variable of exactly its type and gives\n"
           "  its value back to it when the call returns; the others are converted to their types, and\n"
           "  parameters with a default value (a constant) may be left out from the right. A Function\n"
           "  that ends without Return gives its type's default (0, False, \"\", Nil). A Return, Exit Sub\n"
           "  or Exit Function ends every loop and Select Case of the procedure it is in; Exit and\n"
           "  Continue in a procedure act on its own loops, not on the caller's. A jump out of a Try runs\n"
           "  its Finally first; a Return, Exit or Continue in a Finally leaves by its own way, dropping\n"
           "  an exception on its way out of the Try. Parameters, results and locals keep values by\n"
           "  their declared types as variables do. Calls nest at most 1000 deep\n"
           "  (a handler run by an event counts as one), and fewer where the calls' own blocks use up\n"
           "  three quarters of the host's stack; a call past either fails at its place.\n"
           "  Limits: blocks, parentheses, argument lists and prefix operators nest at most 200 levels\n"
           "  deep (the script and each expression count one); an expression holds at most 1000\n"
           "  operations, members and calls one inside another (a + b + c is two). A script past\n"
           "  either fails at the place that goes too deep.\n"
           "\n"
           "Built-in functions:\n"
           "  Len(s) characters, LenB(s) bytes, Hex(n), Str(x), Val(s), Chr(code), Abs(x), Round(x),\n"
           "  Ubound(a), WriteFile(path or FolderItem, s) writes the string's bytes, GetFolderItem(path),\n"
           "  CreateFolder(path or FolderItem) makes a folder (and those above it) and gives its FolderItem.\n"
           "  Text: Mid(s, start [, length]), Left(s, n), Right(s, n), InStr([start,] s, find) (0 when\n"
           "  not found), Replace(s, old, new) the first, ReplaceAll(s, old, new), Uppercase(s),\n"
           "  Lowercase(s), Trim(s) (white space at both ends), Split(s [, delimiter]) As String()\n"
           "  (a space by default; \"\" gives each character), Join(parts [, delimiter]) and\n"
           "  Format(number, \"#,##0.00\") (0 a digit always shown, # one when needed, . , % and \\c a\n"
           "  character as it is; \"positive;negative;zero\" sections; halves round away from zero).\n"
           "  They count characters as Len does: Unicode code points (not bytes, and not the clusters\n"
           "  a reader sees as one: an accent written as its own code point counts as a character), 1\n"
           "  for the first; searching ignores case (ICU's case folding); Uppercase, Lowercase and Trim\n"
           "  follow Unicode through ICU. A start below 1 or a negative count raises\n"
           "  OutOfBoundsException.\n"
           "  DoEvents: the script runs as one event of the host's loop; DoEvents dispatches the\n"
           "  toolkit events queued (Input), then ends the script's event, draining the toolkit's\n"
           "  autorelease pool as the loop does between events, and goes on in the next\n"
           "  (with --show, after the display's input and drawing have been handled). In a handler\n"
           "  it only dispatches: the event under way ends when its handler returns.\n"
           "  Diagnostics of the stand-ins: ToolkitObjectCount(\"NSWindow\") live toolkit objects of that\n"
           "  exact class; HostObjectCount([\"ClassName\"]) live host objects; HostStringCount live\n"
           "  host strings; WrapperMapCount entries in the wrapper map the bundles share (-1 before\n"
           "  the toolkit starts).\n"
           "  Str and Print show numbers in the shortest form that reads back as the same value, so a\n"
           "  float32 widened to Double shows all its digits (250.3 as float32: 250.3000030517578).\n"
           "\n"
           "Host classes:\n"
           "  Window: Constructor(), Constructor(left, top, width, height [, title]); Left, Top, Width,\n"
           "    Height (content region in screen coordinates from the top left; fixed once Handle has\n"
           "    been read), Title, Handle (its Carbon window reference, made on first read together\n"
           "    with its toolkit window, whose title Title is and which the Window keeps until it\n"
           "    closes or goes), Close.\n"
           "  Control: Handle (the address of its toolkit view), Left, Top, Width, Height, Window.\n"
           "  Rectangle (a Control): Constructor(w As Window, left, top, width, height);\n"
           "    FillColor, BorderColor as &hRRGGBB.\n"
           "  Label (a Control): Constructor(w As Window, left, top, width, height [, text]); Text.\n"
           "  TextField, TextArea (Controls the user edits): Constructor(w As Window, left, top, width,\n"
           "    height [, text]); Text, SelStart, SelLength, SelText (counted in characters, as Len\n"
           "    counts them; out-of-range values are kept within the text), ReadOnly, SetFocus. Their\n"
           "    views are text views (TKVTextFieldView, a field editor: Return and Tab end editing;\n"
           "    TKVTextAreaView) that edit, draw and register undo with the window's undo manager as\n"
           "    Cocoa's do: the responder's action methods (selectAll, deleteBackward, moveWordLeft...)\n"
           "    sent to New NSViewTKV(field.Handle) edit them, and its undoManager undoes. What a\n"
           "    script sets (Text, SelText) is not undoable and takes back the view's undo actions.\n"
           "  Events (AddHandler binds a Sub or Function whose first parameter is the object that\n"
           "    raised the event; one handler per event and object; RemoveHandler unbinds it; adding a\n"
           "    second, or removing one that is not bound, raises RuntimeException):\n"
           "    Window: MouseDown(x, y) As Boolean, MouseUp(x, y), MouseDrag(x, y), MouseMove(x, y),\n"
           "      KeyDown(key As String) As Boolean, KeyUp(key As String), Activate, Deactivate, Close.\n"
           "    Control: MouseDown(x, y) As Boolean, MouseUp(x, y), MouseDrag(x, y), MouseEnter,\n"
           "      MouseExit, and KeyDown/KeyUp for a control that can take the keyboard focus.\n"
           "    TextField, TextArea: TextChange, for every change of the text (typed, deleted, undone,\n"
           "      redone, or set by the script).\n"
           "    x and y (Integer) count from the top left of the control, or of the window's content.\n"
           "    A handler that returns True has handled the event; False, or no handler, lets it go on\n"
           "    along the responder chain (a control's declined click reaches its window's MouseDown).\n"
           "    The window's content view is its first responder at first, so typed keys raise the\n"
           "    Window's KeyDown until makeFirstResponder moves them. Inside a handler\n"
           "    w.NSWindowTKV.currentEvent is the live event (one wrapper per event); outside every\n"
           "    handler it is Nil.\n"
           "  Input, a host class of this stand-in host only (the real host has none), posts real\n"
           "    toolkit events into the application's queue, as a user's mouse and keyboard would;\n"
           "    places are from the top left of the window's content, modifiers are NSEventTKV's masks\n"
           "    (NSShiftKeyMask...):\n"
           "    Input.Click(w, x, y [, modifiers [, clickCount]]) a mouse-down and a mouse-up;\n"
           "    Input.MouseDown and Input.MouseUp (the same arguments); Input.Drag(w, x1, y1, x2, y2\n"
           "    [, steps]) a down, steps drags (4 unless given) and an up; Input.Move(w, x, y\n"
           "    [, modifiers]); Input.Scroll(w, x, y, dx, dy); Input.Type(w, text [, modifiers]) a\n"
           "    key-down and a key-up per character, with the US keyboard's key code (&hFFFF for a\n"
           "    character without a key) and charactersIgnoringModifiers (Control turns a letter into\n"
           "    its control character in characters only); Input.Flags(w, modifiers) a modifier\n"
           "    change. Input.Clock is the timestamp the next event gets: 1000 at first, 1/60 second\n"
           "    more for each event posted. What is posted is dispatched by DoEvents and at the end of\n"
           "    the script's own event, one event at a time, each in its own autorelease pool and\n"
           "    each ending a pass of the run loop (undo groups opened by event close).\n"
           "  A control's view is an NSView subclass (TKVRectangleView, TKVLabelView) that draws itself\n"
           "  with cairo; adopt it with New NSViewTKV(control.Handle). RuntimeException (Message),\n"
           "  NilObjectException, OutOfBoundsException (a bad array index), IOException (a file\n"
           "  operation that failed, such as NSImageTKV.SaveAsPNG), IllegalCastException (a cast of an\n"
           "  object that is not of the class) and FolderItem come from the host as well.\n"
           "\n"
           "Errors: the whole script is checked before it runs, as the host's compiler would: syntax,\n"
           "  balanced blocks, declared names, known classes, and for built-in functions and for the\n"
           "  members of values whose class their declaration gives: that the member exists, whether\n"
           "  it belongs to each object or to the class (shared members and constants), whether it\n"
           "  can be read or assigned, and how many arguments it takes; values stored in declared\n"
           "  variables and conditions, where their types show before running. An unknown name gets\n"
           "  the nearest known ones (\"did you mean\"). Argument types, and the members of values\n"
           "  known only at run time, are checked when the call is made. The check goes on past an\n"
           "  error and reports every one it finds (at most 20), each at its place; a statement this\n"
           "  language lacks (Class, Module, GoTo...) is named as such. Each error, and an exception\n"
           "  that no Try catches, prints FILE:LINE:COLUMN: error: ... on stderr (for an exception: its\n"
           "  class and Message); so does the statement that was running when the plug-in ends the\n"
           "  application, the toolkit aborts the program or the program crashes (a stack overflow\n"
           "  included), which then ends by its signal.\n"
           "  Calling a member of Nil raises NilObjectException, which a Try can catch.\n"
           "\n"
           "Exit status: 0 when the script ends normally; 1 for a syntax or type error, an uncaught\n"
           "exception, a bundle that cannot be loaded, the plug-in ending the application, or output\n"
           "that cannot be written; 2 for bad usage or a script that cannot be read (a folder, a\n"
           "missing or unreadable file). Options may come before or after FILE.\n";
}

namespace {

void PrintError(const std::string &file, SourceLocation where, const std::string &message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d:%d: error: %s\n", file.c_str(), where.line, where.column, message.c_str());
}

// The run in progress, for the messages of a run that ends abruptly and for the trace: the
// script's path and the interpreter that knows which statement it was running.
std::string gRunningScript;
const Interpreter *gRunningInterpreter = nullptr;

// Each line names the statement that sent the message, "FILE:LINE: "; messages sent once the
// statements are over (the script's last variables given back) name the file alone.
void TraceToStderr(const char *line, void *) {
    std::fflush(stdout);  // keep the order in which a terminal shows both streams
    SourceLocation where = gRunningInterpreter ? gRunningInterpreter->RunningWhere() : SourceLocation{};
    if (gRunningScript.empty())
        std::fprintf(stderr, "trace: %s\n", line);
    else if (where.line > 0)
        std::fprintf(stderr, "trace: %s:%d: %s\n", gRunningScript.c_str(), where.line, line);
    else
        std::fprintf(stderr, "trace: %s: %s\n", gRunningScript.c_str(), line);
}

// "FILE:LINE:COLUMN: error: " of the statement being run, and true; "tkvhost run: " and false
// outside the script's statements. Built into `out` without allocating, for a signal handler.
bool RunningPlace(char *out, size_t size) {
    size_t n = 0;
    auto put = [&](const char *text) {
        while (*text && n + 1 < size) out[n++] = *text++;
    };
    auto number = [&](int value) {
        char digits[16];
        int count = 0;
        unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
        do digits[count++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) && count < 15);
        while (count && n + 1 < size) out[n++] = digits[--count];
    };
    SourceLocation where = gRunningInterpreter ? gRunningInterpreter->RunningWhere() : SourceLocation{};
    bool known = where.line > 0;
    if (known) {
        put(gRunningScript.c_str());
        put(":");
        number(where.line);
        put(":");
        number(where.column);
        put(": error: ");
    } else {
        put("tkvhost run: ");
    }
    out[n] = 0;
    return known;
}

// The plug-in ends the application on its fatal path; here that ends the run, as a failure.
void EndOfApplication() {
    std::fflush(stdout);
    char place[4096];
    bool known = RunningPlace(place, sizeof place);
    std::fprintf(stderr, "%sthe plug-in ended the application (ExitToShell)%s\n", place,
                 known ? " while this statement ran" : "");
    std::fflush(stderr);
    _exit(1);
}

// The toolkit stand-in stops the process with abort() when it is misused (a message to an object
// that is not alive, a wrongly typed message...), after printing why; this names the statement
// that was running, then lets the signal end the process as it would have.
extern "C" void OnFatalSignal(int signal) {
    char line[4352];
    bool known = RunningPlace(line, 4096);
    size_t n = std::strlen(line);
    auto put = [&](const char *text) {
        while (*text) line[n++] = *text++;
    };
    switch (signal) {
    case SIGABRT: put("the program was aborted"); break;
    case SIGSEGV: put("the program crashed (SIGSEGV: a bad memory access, or a stack overflow from a recursion)"); break;
    case SIGBUS: put("the program crashed (SIGBUS: a bad memory access)"); break;
    case SIGFPE: put("the program crashed (SIGFPE: an arithmetic fault)"); break;
    case SIGILL: put("the program crashed (SIGILL: an illegal instruction)"); break;
    default: put("the program crashed"); break;
    }
    put(known ? " while this statement ran\n" : "\n");
    ssize_t written = write(STDERR_FILENO, line, n);
    (void)written;
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// The handler runs on a stack of its own, so that it can still name the statement when the
// fault is the overflow of the program's stack.
void NameTheStatementOnFatalSignals() {
    static char alternateStack[64 * 1024];
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &action, nullptr);
}

// The whole file, or an error text: a folder, a missing or an unreadable file cannot be run.
bool ReadScriptFile(const std::string &path, std::string &text, std::string &error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "it is a folder, not a script file" : std::strerror(errno);
        close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

}  // namespace

bool ReportLeftovers(host::Host &host) {
    int32_t objects = host.LiveObjects(), strings = host.LiveStrings(), arrays = host.LiveArrays();
    if (objects == 0 && strings == 0 && arrays == 0) return true;
    std::string classes;
    std::vector<std::string> names = {"Window", "Control", "Rectangle", "Label", "TextField", "TextArea", "RuntimeException",
                                      "NilObjectException", "OutOfBoundsException", "IOException",
                                      "FolderItem"};
    for (const auto &bundle : host.Bundles())
        for (const host::ClassInfo *cls : bundle->records)
            if (!cls->isExtension) names.push_back(cls->name);
    for (const std::string &name : names)
        if (int32_t n = host.LiveObjects(name); n > 0) classes += (classes.empty() ? " (" : ", ") + name + " " + std::to_string(n);
    if (!classes.empty()) classes += ")";
    std::fprintf(stderr, "tkvhost run: still alive after the script: %d objects%s, %d strings, %d arrays\n", objects,
                 classes.c_str(), strings, arrays);
    return false;
}

void WatchRun(const std::string &scriptName, const Interpreter *interpreter) {
    gRunningScript = scriptName;
    gRunningInterpreter = interpreter;
}

HostOptions DefaultHostOptions() {
    HostOptions options;
    host::BundlePaths bundles = host::DefaultBundlePaths();
    options.plugin = bundles.plugin;
    options.sibling = bundles.sibling;
    return options;
}

void AddHostOptions(CLI::App &app, HostOptions &options) {
    app.add_flag("--trace", options.trace);
    app.add_flag("!--no-sibling", options.loadSibling);
    app.add_flag("!--no-plugin", options.loadPlugin);
    app.add_option("--plugin", options.plugin);
    app.add_option("--sibling", options.sibling);
}

bool PrepareHost(const HostOptions &options, const char *command) {
    host::Host &host = host::Host::Instance();
    RegisterHostClasses(host);  // before the bundles: they extend Window and Control
    host.SetMessageBoxCallback([](const std::string &text) {
        std::fflush(stdout);
        std::fprintf(stderr, "message box: %s\n", text.c_str());
    });
    std::string error;
    if (options.loadSibling && !host.LoadBundle(options.sibling, &error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return false;
    }
    if (options.loadPlugin && !host.LoadBundle(options.plugin, &error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return false;
    }
    TKVSetExitToShellHook(&EndOfApplication);
    NameTheStatementOnFatalSignals();
    if (options.trace) {
        TKVTraceSetSink(&TraceToStderr, nullptr);
        TKVTraceSetEnabled(YES);
    }
    return true;
}

void FinishHost(const HostOptions &options) {
    if (options.trace) {
        TKVTraceSetEnabled(NO);
        TKVTraceSetSink(nullptr, nullptr);
    }
}

int RunScriptFile(const std::string &path, bool show, bool disassemble) {
    std::string text, error;
    if (!ReadScriptFile(path, text, error)) {
        std::fprintf(stderr, "tkvhost run: cannot read %s: %s\n", path.c_str(), error.c_str());
        return 2;
    }

    host::Host &host = host::Host::Instance();
    Script script;
    try {
        script = ParseScript(text);
        CheckScript(script, host);  // nothing runs when the script cannot
    } catch (const CheckErrors &errors) {
        for (const ScriptError &e : errors.All()) PrintError(path, e.where(), e.what());
        if (errors.StoppedEarly())
            std::fprintf(stderr, "%s: error: the check stopped after %zu errors\n", path.c_str(), errors.All().size());
        return 1;
    } catch (const ScriptError &e) {
        PrintError(path, e.where(), e.what());
        return 1;
    }

    Interpreter interpreter(host, stdout);
    if (disassemble) {
        std::fputs(interpreter.Disassembly(script).c_str(), stdout);
        return 0;
    }
    WatchRun(path, &interpreter);
    struct Forget {  // the statements are over; what the variables' release sends names the file
        const std::string &path;
        ~Forget() { WatchRun(path, nullptr); }
    } forget{path};
    int status = 0;
    try {
        interpreter.Run(script, [&] {
            if (!show) return;
            HostEvent::DoEvents();  // the script's own event ends here, as it would without --show
            status = TKVScreenRunUntilLastWindowCloses();
        });
    } catch (const ScriptError &e) {
        PrintError(path, e.where(), e.what());
        return 1;
    } catch (const host::ScriptException &e) {
        std::string message = e.Message();
        PrintError(path, interpreter.ExceptionWhere(),
                   "uncaught exception " + e.ClassName() + (message.empty() ? std::string() : ": " + message));
        return 1;
    } catch (const host::CallError &e) {  // from the engine outside any call of the script's
        std::fprintf(stderr, "%s: error: %s\n", path.c_str(), e.what());
        return 1;
    }
    std::fflush(stdout);
    return status;
}

}  // namespace tkvscript

void RegisterScriptHostClasses() { tkvscript::RegisterHostClasses(host::Host::Instance()); }

int RunScriptCommand(int argc, char **argv) {
    using namespace tkvscript;
    HostOptions options = DefaultHostOptions();
    bool checkLeaks = false;
    std::string file;
    bool help = false;
    bool show = false;
    bool disassemble = false;
    CLI::App app{"", "tkvhost run"};
    app.set_help_flag();  // the help is the language's description, printed below
    app.add_flag("-h,--help", help);
    app.add_flag("--check-leaks", checkLeaks);
    app.add_flag("--show", show);
    app.add_flag("--disassemble", disassemble);
    AddHostOptions(app, options);
    app.add_option("FILE", file);
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "tkvhost run: %s (see tkvhost run --help)\n", e.what());
        return 2;
    }
    if (help) {
        std::fputs(ScriptCommandHelp(), stdout);
        return 0;
    }
    for (const std::string &extra : app.remaining()) {
        if (extra == "--") continue;  // CLI11 keeps the end-of-options mark among the extras
        if (!extra.empty() && extra[0] == '-')
            std::fprintf(stderr, "tkvhost run: unknown option \"%s\" (see tkvhost run --help)\n", extra.c_str());
        else
            std::fprintf(stderr, "tkvhost run: one script at a time; \"%s\" is one too many\n", extra.c_str());
        return 2;
    }
    if (file.empty()) {
        std::fputs("tkvhost run: which script? (see tkvhost run --help)\n", stderr);
        return 2;
    }

    char noDisplay[512];
    if (show && !TKVScreenOpen(noDisplay, sizeof noDisplay)) {
        std::fprintf(stderr, "tkvhost run --show: %s\n", noDisplay);
        return 2;
    }
    if (!PrepareHost(options, "tkvhost run")) return 1;
    int status = RunScriptFile(file, show, disassemble);
    WatchRun("", nullptr);
    if (checkLeaks && !ReportLeftovers(host::Host::Instance()) && status == 0) status = 1;
    FinishHost(options);
    if (show) TKVScreenClose();
    return status;
}
