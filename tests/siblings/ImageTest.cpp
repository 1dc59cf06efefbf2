// Saving an image wrapper as PNG: a real PNG file of the image's pixel size, or an exception that
// says why not.
#include "SiblingHost.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace sibling_test {
namespace {

std::vector<unsigned char> FileBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t BigEndianWord(const std::vector<unsigned char> &bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           uint32_t(bytes[offset + 3]);
}

class ImageSaving : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tkv-siblings-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    host::Host &h = SiblingHost();
    std::filesystem::path folder_;
};

TEST_F(ImageSaving, WritesAPNGOfTheImagesSize) {
    struct Case {
        double width, height;
    };
    for (const Case c : {Case{32, 16}, Case{1, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        host::Value image = h.New("NSImageTKV", {host::Value::Double(c.width), host::Value::Double(c.height)});
        const std::filesystem::path file = folder_ / "image é.png";
        std::filesystem::remove(file);
        EXPECT_TRUE(h.Call(image, "SaveAsPNG", {h.String(file.string())}).AsBoolean());
        const std::vector<unsigned char> bytes = FileBytes(file);
        ASSERT_GE(bytes.size(), 24u);
        const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));
        EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
        EXPECT_EQ(BigEndianWord(bytes, 16), static_cast<uint32_t>(c.width));
        EXPECT_EQ(BigEndianWord(bytes, 20), static_cast<uint32_t>(c.height));
    }
}

// A file that cannot be written raises the reason, as the host's file operations do, and
// leaves nothing behind.
TEST_F(ImageSaving, RaisesTheReasonWhenNothingCanBeWritten) {
    struct Case {
        const char *what;
        double width, height;
        std::string path;
        const char *exceptionClass;
        std::string message;
    };
    const std::string missing = (folder_ / "missing").string();
    const std::string notAFolder = (folder_ / "plain file").string();
    std::ofstream(notAFolder) << "text";
    const Case cases[] = {
        {"a folder that does not exist", 8, 8, missing + "/image.png", "IOException",
         "SaveAsPNG: cannot write \"" + missing + "/image.png\": the folder \"" + missing + "\" does not exist"},
        {"a file where the folder should be", 8, 8, notAFolder + "/image.png", "IOException",
         "SaveAsPNG: cannot write \"" + notAFolder + "/image.png\": \"" + notAFolder + "\" is not a folder"},
        {"a folder as the file", 8, 8, folder_.string(), "IOException",
         "SaveAsPNG: cannot write \"" + folder_.string() + "\": it is a folder"},
        {"an image without pixels", 0, 0, (folder_ / "empty.png").string(), "IOException",
         "SaveAsPNG: cannot write \"" + (folder_ / "empty.png").string() + "\": the image has no pixels (0 x 0)"},
        {"an empty path", 8, 8, "", "IOException", "SaveAsPNG: no file was named"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::Value image = h.New("NSImageTKV", {host::Value::Double(c.width), host::Value::Double(c.height)});
        try {
            h.Call(image, "SaveAsPNG", {h.String(c.path)});
            ADD_FAILURE() << "nothing raised";
        } catch (const host::ScriptException &raised) {
            EXPECT_EQ(raised.ClassName(), c.exceptionClass);
            EXPECT_EQ(raised.Message(), c.message);
        }
        if (!c.path.empty() && c.path != folder_.string()) {
            EXPECT_FALSE(std::filesystem::exists(c.path));
        }
    }
    host::Value empty = host::Value::AdoptObject(h.NewInstance("NSImageTKV"));
    try {
        h.Call(empty, "SaveAsPNG", {h.String((folder_ / "nil.png").string())});
        ADD_FAILURE() << "nothing raised for an image without a toolkit image";
    } catch (const host::ScriptException &raised) {
        EXPECT_EQ(raised.ClassName(), "NilObjectException");
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nil.png"));
    EXPECT_EQ(h.LiveObjects("IOException"), 0) << "the raised exceptions are given back";
}

}  // namespace
}  // namespace sibling_test
