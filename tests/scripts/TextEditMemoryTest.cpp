// Editing and undoing in a text control runs in flat memory: a script that types into a TextField
// (posted keys), edits it and a TextArea through their views' action methods and undoes and
// redoes each edit through the window's undo manager peaks, over 100,000 rounds, within 1.2 times what 10,000 rounds do; and
// it ends with every undo operation and text view given back (the script prints the counts,
// and --check-leaks fails it for any host object or string left). Peak resident memory is
// compared, never time.
#include <gtest/gtest.h>

#include "../common/ScriptPeakMemory.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string EditScript(int rounds) {
    return "Dim w As New Window(0, 0, 300, 100, \"Edits\")\n"
           "Dim field As New TextField(w, 10, 10, 200, 22, \"hello world\")\n"
           "Dim area As New TextArea(w, 10, 40, 200, 40, \"notes\")\n"
           "Dim fv As New NSViewTKV(field.Handle)\n"
           "Dim av As New NSViewTKV(area.Handle)\n"
           "Dim um As NSUndoManagerTKV = fv.undoManager\n"
           "field.SetFocus\n"
           "For i As Integer = 1 To " + std::to_string(rounds) + "\n"
           "  Input.Type w, \"xy\"\n"
           "  DoEvents\n"
           "  av.insertTab\n"
           "  av.insertNewline\n"
           "  av.deleteBackward\n"
           "  fv.moveWordLeft\n"
           "  fv.deleteWordBackward\n"
           "  fv.selectAll\n"
           "  fv.deleteBackward\n"
           "  um.undo\n"
           "  um.redo\n"
           "  um.undo\n"
           "  um.undo\n"
           "  DoEvents\n"
           "Next\n"
           "Print field.Text + \"|\" + area.Text\n"
           "w.Close\n"
           "um = Nil\n"
           "fv = Nil\n"
           "av = Nil\n"
           "field = Nil\n"
           "area = Nil\n"
           "w = Nil\n"
           "Print Str(ToolkitObjectCount(\"NSUndoTextOperation\")) + \" \" + Str(ToolkitObjectCount(\"TKVTextFieldView\")) + "
           "\" \" + Str(ToolkitObjectCount(\"TKVTextAreaView\")) + \" \" + Str(ToolkitObjectCount(\"NSUndoManager\"))\n";
}

TEST(TextEditMemory, AHundredThousandEditsAndUndosPeakWithinAFifthOfTenThousandAndGiveEverythingBack) {
    const tkvtest::ShortAndLong runs =
        tkvtest::RunShortAndLong(EditScript(10000), EditScript(100000), /*checkLeaks=*/true);
    tkvtest::ExpectFlatPeak(runs, "10000 rounds", "100000");
    // Each round's edits are undone: the texts are as they began, and nothing is left alive.
    const char *expected = "hello world|notes\n0 0 0 0\n";
    EXPECT_EQ(runs.shorter.out, expected);
    EXPECT_EQ(runs.longer.out, expected);
}

}  // namespace
