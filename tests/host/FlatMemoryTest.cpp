// A script runs as one event of the host's loop, and DoEvents drains the event's autorelease
// pool as the loop does between events: a loop of string getters and setters that calls DoEvents
// every thousand rounds runs in flat memory: a million rounds peak within 1.2 times what a
// hundred thousand do. Posted input dispatched to script handlers does the same: each event, its
// wrapper and its pool are given back, so a hundred thousand events peak within 1.2 times what
// ten thousand do. Peak resident memory is compared, never time.
#include <gtest/gtest.h>

#include "../common/ScriptPeakMemory.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string LoopScript(int rounds) {
    return "Dim v As New NSViewTKV(0, 0, 10, 10)\n"
           "Dim t As String\n"
           "For i As Integer = 1 To " + std::to_string(rounds) + "\n"
           "  v.toolTip = \"a tip\"\n"
           "  t = v.toolTip\n"
           "  If i Mod 1000 = 0 Then DoEvents\n"
           "Next\n"
           "Print t\n";
}

TEST(FlatMemory, AMillionRoundsWithDoEventsPeakWithinAFifthOfAHundredThousand) {
    tkvtest::ExpectFlatPeak(tkvtest::RunShortAndLong(LoopScript(100000), LoopScript(1000000)), "100000 rounds", "1000000");
}

// `clicks` posted clicks (a mouse-down and a mouse-up each) on a label whose handlers read the
// live event and count in the label's text, dispatched a hundred clicks at a time.
std::string ClickScript(int clicks) {
    return "Function Down(l As Label, x As Integer, y As Integer) As Boolean\n"
           "  Dim e As NSEventTKV = l.Window.NSWindowTKV.currentEvent\n"
           "  If e.clickCount <> 1 Then Return False\n"
           "  l.Text = Str(Val(l.Text) + 1)\n"
           "  Return True\n"
           "End Function\n"
           "Sub Up(l As Label, x As Integer, y As Integer)\n"
           "  l.Text = Str(Val(l.Text) + 1)\n"
           "End Sub\n"
           "Dim w As New Window(0, 0, 200, 100)\n"
           "Dim l As New Label(w, 10, 10, 100, 20, \"0\")\n"
           "AddHandler l.MouseDown, AddressOf Down\n"
           "AddHandler l.MouseUp, AddressOf Up\n"
           "For i As Integer = 1 To " + std::to_string(clicks) + "\n"
           "  Input.Click(w, 20, 15)\n"
           "  If i Mod 100 = 0 Then DoEvents\n"
           "Next\n"
           "Print l.Text\n";
}

TEST(FlatMemory, AHundredThousandPostedEventsToHandlersPeakWithinAFifthOfTenThousand) {
    tkvtest::ExpectFlatPeak(tkvtest::RunShortAndLong(ClickScript(5000), ClickScript(50000)), "10000 events", "100000");
}

}  // namespace
