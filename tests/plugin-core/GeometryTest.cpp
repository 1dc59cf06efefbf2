// Rectangles, sizes and points as the sibling geometry objects: float32 fields copied bit for bit.
#include "BridgeFixture.h"

#include "bridge/Geometry.h"

#include <array>
#include <bit>
#include <cstring>

namespace plugin_core_test {
namespace {

class GeometryBridge : public BridgeTest {
  protected:
    static void SetUpTestSuite() { PrepareUnitProcess(TKV_SIBLINGS_BUNDLE); }
};

// The float32 fields as their bit patterns. The operations are called with the bits themselves
// (a float argument and a 32-bit integer argument take the same stack slot), so that the test's
// own code never loads a value into a floating-point register, which would quiet a signalling NaN.
using RectBits = std::array<uint32_t, 4>;
using PairBits = std::array<uint32_t, 2>;

template <class To, class From> To WithBitArguments(From function) {
    return reinterpret_cast<To>(Fn(function));
}

REALobject NewRectFromBits(const RectBits &b) {
    auto fn = WithBitArguments<REALobject (*)(uint32_t, uint32_t, uint32_t, uint32_t)>(
        static_cast<REALobject (*)(float, float, float, float)>(&tkv::NewRectObject));
    return fn(b[0], b[1], b[2], b[3]);
}
REALobject NewSizeFromBits(const PairBits &b) {
    auto fn = WithBitArguments<REALobject (*)(uint32_t, uint32_t)>(
        static_cast<REALobject (*)(float, float)>(&tkv::NewSizeObject));
    return fn(b[0], b[1]);
}
REALobject NewPointFromBits(const PairBits &b) {
    auto fn = WithBitArguments<REALobject (*)(uint32_t, uint32_t)>(
        static_cast<REALobject (*)(float, float)>(&tkv::NewPointObject));
    return fn(b[0], b[1]);
}

template <size_t N> std::array<uint32_t, N> FieldBits(REALobject object) {
    std::array<uint32_t, N> bits{};
    std::memcpy(bits.data(), InstanceData(object), sizeof bits);
    return bits;
}
template <class Value, size_t N> std::array<uint32_t, N> BitsOf(const Value &value) {
    static_assert(sizeof(Value) == N * 4);
    std::array<uint32_t, N> bits{};
    std::memcpy(bits.data(), &value, sizeof bits);
    return bits;
}

constexpr uint32_t kNegativeZero = 0x80000000;
constexpr uint32_t kQuietNaNWithPayload = 0x7FC12345;
constexpr uint32_t kSignallingNaNWithPayload = 0x7F812345;
constexpr uint32_t kNegativeInfinity = 0xFF800000;
constexpr uint32_t kSmallestSubnormal = 0x00000001;
constexpr uint32_t kLargest = 0x7F7FFFFF;

struct GeometryCase {
    const char *what;
    RectBits bits;
};
const GeometryCase kCases[] = {
    {"ordinary", {std::bit_cast<uint32_t>(10.5f), std::bit_cast<uint32_t>(20.25f), std::bit_cast<uint32_t>(300.0f),
                  std::bit_cast<uint32_t>(200.0f)}},
    {"negative sizes kept", {std::bit_cast<uint32_t>(-5.0f), std::bit_cast<uint32_t>(-0.5f),
                             std::bit_cast<uint32_t>(-100.0f), std::bit_cast<uint32_t>(-1e-3f)}},
    {"negative zero", {kNegativeZero, kNegativeZero, kNegativeZero, kNegativeZero}},
    {"quiet NaN payload", {kQuietNaNWithPayload, 0, kQuietNaNWithPayload | 0x80000000, 0}},
    {"signalling NaN payload", {kSignallingNaNWithPayload, kSignallingNaNWithPayload, 0, 0}},
    {"extremes", {kNegativeInfinity, kSmallestSubnormal, kLargest, 0x7F800000}},
};

TEST_F(GeometryBridge, NewObjectsHoldTheFloatsBitForBitInTheSiblingClasses) {
    for (const GeometryCase &c : kCases) {
        SCOPED_TRACE(c.what);
        const PairBits firstPair{c.bits[0], c.bits[1]};
        const PairBits secondPair{c.bits[2], c.bits[3]};

        host::Value rect = host::Value::AdoptObject(NewRectFromBits(c.bits));
        host::Value size = host::Value::AdoptObject(NewSizeFromBits(secondPair));
        host::Value point = host::Value::AdoptObject(NewPointFromBits(firstPair));
        ASSERT_FALSE(rect.IsNil());
        ASSERT_FALSE(size.IsNil());
        ASSERT_FALSE(point.IsNil());
        EXPECT_EQ(host_.ClassOf(rect.AsObject())->name, "NSRectTKV");
        EXPECT_EQ(host_.ClassOf(size.AsObject())->name, "NSSizeTKV");
        EXPECT_EQ(host_.ClassOf(point.AsObject())->name, "NSPointTKV");
        EXPECT_EQ(host_.RefCount(rect.AsObject()), 1) << "one reference, the caller's";

        EXPECT_EQ(FieldBits<4>(rect.AsObject()), c.bits);
        EXPECT_EQ(FieldBits<2>(size.AsObject()), secondPair);
        EXPECT_EQ(FieldBits<2>(point.AsObject()), firstPair);

        // Read back as the toolkit's values.
        EXPECT_EQ((BitsOf<NSRect, 4>(tkv::ReadRectObject(rect.AsObject()))), c.bits);
        EXPECT_EQ((BitsOf<NSSize, 2>(tkv::ReadSizeObject(size.AsObject()))), secondPair);
        EXPECT_EQ((BitsOf<NSPoint, 2>(tkv::ReadPointObject(point.AsObject()))), firstPair);

        // The toolkit-value forms that getters use.
        NSRect toolkitRect;
        std::memcpy(&toolkitRect, c.bits.data(), sizeof toolkitRect);
        host::Value fromToolkit = host::Value::AdoptObject(tkv::NewRectObject(toolkitRect));
        ASSERT_FALSE(fromToolkit.IsNil());
        EXPECT_EQ(FieldBits<4>(fromToolkit.AsObject()), c.bits) << "from an NSRect";
    }
}

TEST_F(GeometryBridge, ReadingLooksOnlyAtTheFieldsAndNilReadsAsZeros) {
    EXPECT_EQ((BitsOf<NSRect, 4>(tkv::ReadRectObject(nullptr))), (RectBits{0, 0, 0, 0}));
    EXPECT_EQ((BitsOf<NSSize, 2>(tkv::ReadSizeObject(nullptr))), (PairBits{0, 0}));
    EXPECT_EQ((BitsOf<NSPoint, 2>(tkv::ReadPointObject(nullptr))), (PairBits{0, 0}));

    // The class is not examined: a rectangle read as a size yields its first two fields.
    host::Value rect = host_.New("NSRectTKV", {host::Value::Double(1), host::Value::Double(2), host::Value::Double(3),
                                               host::Value::Double(4)});
    NSSize asSize = tkv::ReadSizeObject(rect.AsObject());
    EXPECT_EQ(asSize.width, 1.0f);
    EXPECT_EQ(asSize.height, 2.0f);
    NSRect asRect = tkv::ReadRectObject(rect.AsObject());
    EXPECT_EQ(asRect.size.width, 3.0f);
    EXPECT_EQ(asRect.size.height, 4.0f);
    EXPECT_EQ(host_.RefCount(rect.AsObject()), 1) << "reading takes no reference";
}

}  // namespace
}  // namespace plugin_core_test
