// What a rendered TextField shows: a script places a field on a window, renders the window's
// content view with NSViewTKV's RenderImage and saves it as PNG; the test reads the pixels back.
// The field is at (20, 15), 200 x 30, in a 240 x 60 content view; the picture is upright.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kLeft = 20, kTop = 15, kWidth = 200, kHeight = 30;

struct Pixel {
    int r, g, b;
    bool Dark() const { return r < 0x80 && g < 0x80 && b < 0x80; }
    // The selected text's background: a light blue.
    bool SelectionBlue() const { return b > 0xF0 && r > 0xA0 && r < 0xC8 && g > 0xC8 && g < 0xE0; }
};

class Picture {
public:
    explicit Picture(const std::string &path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Picture() { cairo_surface_destroy(surface_); }
    bool Loaded() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(surface_); }
    int Height() const { return cairo_image_surface_get_height(surface_); }
    Pixel At(int x, int y) const {
        cairo_surface_flush(surface_);
        const unsigned char *row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        uint32_t argb = reinterpret_cast<const uint32_t *>(row)[x];
        return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
    }

private:
    cairo_surface_t *surface_;
};

// What the field's inside (its bezel left out) holds.
struct Inside {
    int dark = 0, selection = 0;
    int darkLeft = 1 << 30, darkRight = -1;  // the columns the dark pixels span
};

Inside Look(const Picture &p) {
    Inside in;
    for (int y = kTop + 2; y < kTop + kHeight - 2; ++y)
        for (int x = kLeft + 2; x < kLeft + kWidth - 2; ++x) {
            Pixel px = p.At(x, y);
            if (px.Dark()) {
                ++in.dark;
                in.darkLeft = std::min(in.darkLeft, x);
                in.darkRight = std::max(in.darkRight, x);
            }
            if (px.SelectionBlue()) ++in.selection;
        }
    return in;
}

// Runs the script that renders a field with `text` after `setUp` (script lines); the picture it saved.
std::string Render(const std::string &dir, const std::string &name, const std::string &text, const std::string &setUp) {
    std::string png = dir + "/" + name + ".png";
    std::string script = dir + "/" + name + ".rbs";
    std::ofstream(script) << "Dim w As New Window(0, 0, 240, 60, \"Pixels\")\n"
                             "Dim tf As New TextField(w, 20, 15, 200, 30, \"" + text + "\")\n" + setUp +
                                 "Dim v As New NSViewTKV(tf.Handle)\n"
                                 "Dim pic As Variant = v.superview.RenderImage(True)\n"
                                 "If Not pic.SaveAsPNG(\"" + png + "\") Then Print \"not saved\"\n";
    pid_t pid = fork();
    if (pid == 0) {
        execl(TKVHOST, TKVHOST, "run", "--check-leaks", script.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tkvhost run " << script;
    return png;
}

class TextFieldPixels : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tkv-textfield-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(TextFieldPixels, TheFieldShowsItsTextItsSelectionAndItsInsertionPoint) {
    struct Row {
        const char *name, *text, *setUp;
        bool darkExpected, selectionExpected;
        int darkRightBefore;  // every dark pixel lies left of this column (text from the left edge)
    };
    const Row rows[] = {
        {"empty", "", "", false, false, 0},
        {"text", "hello", "", true, false, kLeft + 45},
        {"longer_text", "hello, wide world", "", true, false, kLeft + 130},
        {"selected", "hello", "tf.SelStart = 0\ntf.SelLength = 5\n", true, true, kLeft + 45},
        {"focused_empty", "", "tf.SetFocus\n", true, false, kLeft + 8},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Picture picture(Render(dir_, row.name, row.text, row.setUp));
        ASSERT_TRUE(picture.Loaded());
        ASSERT_EQ(picture.Width(), 240);
        ASSERT_EQ(picture.Height(), 60);
        Inside in = Look(picture);
        EXPECT_EQ(in.dark > 0, row.darkExpected) << in.dark << " dark pixels";
        EXPECT_EQ(in.selection > 0, row.selectionExpected) << in.selection << " selection pixels";
        if (row.darkExpected) {
            EXPECT_LT(in.darkRight, row.darkRightBefore);
        }
        // The field is drawn where the host placed it: its bezel's top-left corner, and white outside.
        EXPECT_FALSE(picture.At(kLeft, kTop + kHeight / 2).Dark());
        Pixel bezel = picture.At(kLeft, kTop + kHeight / 2);
        EXPECT_LT(bezel.r, 0xD0) << "the bezel's left edge";
        Pixel outside = picture.At(kLeft - 5, kTop + kHeight / 2);
        EXPECT_EQ(outside.r + outside.g + outside.b, 0) << "nothing is drawn outside the field (the content view is clear)";
    }
}

TEST_F(TextFieldPixels, AFocusedEmptyFieldDrawsOneThinInsertionPointAtItsLeftPadding) {
    Picture picture(Render(dir_, "caret", "", "tf.SetFocus\n"));
    ASSERT_TRUE(picture.Loaded());
    Inside in = Look(picture);
    EXPECT_EQ(in.darkLeft, in.darkRight) << "one column";
    EXPECT_GE(in.darkLeft, kLeft + 2);
    EXPECT_LE(in.darkLeft, kLeft + 8);
    EXPECT_GE(in.dark, 10) << "as tall as a line";
}

}  // namespace
