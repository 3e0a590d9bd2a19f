/*
 * Tests the gradient value, whose stored layout is a 4-byte byte count, 24-byte stops and a
 * closing zero. Values are written with Set_Arb_Gradient or Replace_Arb_Gradient, read back with
 * CreateGradientStdVecFromArb and reach the host through HandleArbitrary with the gradient id. The
 * readers are checked against hand-built handles whose count disagrees with their size, because
 * those bytes can come from project files. Colour sampling, the opacity setter and keyframe
 * interpolation are checked against values worked out by hand. Error paths use the fixture's
 * forced allocation and lock failures and a withheld handle suite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ArbDelegate.hpp"
#include "ArbGradient.hpp"
#include "sim_handle_fixture.hpp"

namespace {

class ArbGradient : public SimHandleTest {
protected:
    // Writes the stops as a fresh value through Set_Arb_Gradient and fails the test if the write
    // reports an error.
    PF_Handle store(const std::vector<ArbGradientPt>& stops) {
        PF_Handle h = nullptr;
        EXPECT_EQ(Set_Arb_Gradient(suite(), &h, static_cast<uint32_t>(stops.size()), stops.data()), PF_Err_NONE);
        return h;
    }
    // Stored bytes whose count says `claimed` whatever follows.
    static std::vector<uint8_t> stored(uint32_t claimed, const std::vector<ArbGradientPt>& stops) {
        // The count is in bytes, not stops, and no closing zero is added: stored(72, kThree) is 4
        // + 72 = 76 bytes.
        std::vector<uint8_t> bytes;
        append(bytes, claimed);
        for (const ArbGradientPt& s : stops) append(bytes, s);
        return bytes;
    }
};

// Three stops at 0, 0.5 and 1 with different alpha and colour channels, so any field that gets
// mixed up changes the bytes.
const std::vector<ArbGradientPt> kThree = {
    {0.0, 1.0f, 0.1f, 0.2f, 0.3f}, {0.5, 0.5f, 0.4f, 0.5f, 0.6f}, {1.0, 0.25f, 0.7f, 0.8f, 0.9f}};

// Compares two stops bit for bit, so a NaN position still compares equal to itself.
bool same_bytes(const ArbGradientPt& a, const ArbGradientPt& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The 77 bytes are the count 72 (0x48, least significant byte first), three 24-byte stops copied
// as they are, and a closing zero.
TEST_F(ArbGradient, ThreeStopsAreStoredIn77Bytes) {
    PF_Handle h = store(kThree);
    const std::vector<uint8_t> bytes = bytes_of(h);
    ASSERT_EQ(bytes.size(), 77u);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)), (std::vector<uint8_t>{0x48, 0, 0, 0}));
    EXPECT_EQ(std::memcmp(bytes.data() + 4, kThree.data(), 72), 0);
    EXPECT_EQ(bytes.back(), 0);
    Arb_Dispose(suite(), &h);
}

// Four default stops take 4 + 96 + 1 = 101 bytes with count byte 96, and they read back bit for
// bit.
TEST_F(ArbGradient, DefaultGradientIsStoredIn101BytesAndReadsBack) {
    PF_Handle h = store({defaultGrad.begin(), defaultGrad.end()});
    const std::vector<uint8_t> bytes = bytes_of(h);
    ASSERT_EQ(bytes.size(), 101u);
    EXPECT_EQ(bytes[0], 96);
    const std::vector<ArbGradientPt> back = CreateGradientStdVecFromArb(suite(), h);
    ASSERT_EQ(back.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(same_bytes(back[i], defaultGrad[i])) << i;
    Arb_Dispose(suite(), &h);
}

// Through the handler, the flat size is the whole 77-byte handle, flattening copies it unchanged,
// and unflattening those bytes gives an equal value.
TEST_F(ArbGradient, FlattenedThroughTheHandlerItRoundTripsByteForByte) {
    PF_Handle h = store(kThree);
    A_u_long size = 0;
    PF_ArbParamsExtra e{};
    e.id = kGradientArbDiskId;
    e.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
    e.u.flat_size_func_params = {nullptr, h, &size};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    ASSERT_EQ(size, 77u);
    std::vector<uint8_t> flat(size);
    e.which_function = PF_Arbitrary_FLATTEN_FUNC;
    e.u.flatten_func_params = {nullptr, h, size, flat.data()};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    EXPECT_EQ(flat, bytes_of(h));
    PF_Handle back = nullptr;
    e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    e.u.unflatten_func_params = {nullptr, size, flat.data(), &back};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    EXPECT_EQ(bytes_of(back), flat);
    Arb_Dispose(suite(), &h);
    Arb_Dispose(suite(), &back);
}

// Stored bytes come from project files: a reader takes only the whole stops that the
// count claims and the handle really holds.
TEST_F(ArbGradient, ReadersNeverPassTheHandleEnd) {
    // The expected counts are the whole 24-byte stops that fit both the claimed count and the
    // bytes actually present. A claim of 50 gives 2 stops, a huge claim over 72 real bytes gives
    // 3, and anything shorter than the 4-byte count gives 0.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t expected;
    };
    // The count stays 72 but the handle is cut to 38 bytes: one whole stop plus 10 bytes of the
    // next.
    std::vector<uint8_t> truncated = stored(72, kThree);
    truncated.resize(4 + 24 + 10);
    const Case cases[] = {
        {"made by the create callback", {0}, 0},
        {"shorter than the count", {0x48, 0, 0}, 0},
        {"count of 50", stored(50, kThree), 2},
        {"count beyond the handle", stored(0xFFFFFFF0u, kThree), 3},
        {"truncated stop", truncated, 1},
        {"count of 0", stored(0, kThree), 0},
        {"empty handle", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PF_Handle h = make(c.bytes);
        EXPECT_EQ(CreateGradientStdVecFromArb(suite(), h).size(), c.expected);
        suite()->host_dispose_handle(h);
    }
    // A null handle reads as no stops.
    EXPECT_TRUE(CreateGradientStdVecFromArb(suite(), nullptr).empty());
}

// A project file may claim far more stops than the writer ever stores. The value is kept
// as the file holds it (flattening it gives the same bytes back), but only the stops a
// writer could have stored are read, so interpolation and drawing stay within the cap.
TEST_F(ArbGradient, AValueBeyondTheWritersCapIsReadUpToTheCapAndKeptWhole) {
    // A million stops claim 24,000,000 bytes, far above kMaxGradientStops, followed by the closing
    // zero. Unflatten accepts this value as a whole, which the graph's unflatten does not do.
    constexpr uint32_t kClaimed = 1000000;
    std::vector<ArbGradientPt> stops(kClaimed);
    for (uint32_t i = 0; i < kClaimed; ++i) stops[i] = {i / double(kClaimed), 1.0f, 0.5f, 0.25f, 0.125f};
    std::vector<uint8_t> flat = stored(24 * kClaimed, stops);
    flat.push_back(0);

    PF_ArbParamsExtra e{};
    e.id = kGradientArbDiskId;
    PF_Handle value = nullptr;
    e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    e.u.unflatten_func_params = {nullptr, static_cast<A_u_long>(flat.size()), flat.data(), &value};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    ASSERT_NE(value, nullptr);

    // The reader stops at the cap, ending at stop kMaxGradientStops - 1, and the opacity setter
    // treats the cap itself as out of range.
    const std::vector<ArbGradientPt> read = CreateGradientStdVecFromArb(suite(), value);
    ASSERT_EQ(read.size(), size_t{kMaxGradientStops});
    EXPECT_TRUE(same_bytes(read.back(), stops[kMaxGradientStops - 1]));
    EXPECT_EQ(Set_Opacity_Gradient_Pt(suite(), value, kMaxGradientStops, 0.0f), PF_Err_INVALID_INDEX);

    // Interpolating the value with itself writes only the capped stops: 24 bytes each, plus the
    // 4-byte count and the closing zero.
    PF_Handle mid = nullptr;
    e.which_function = PF_Arbitrary_INTERP_FUNC;
    e.u.interp_func_params = {nullptr, value, value, 0.5, &mid};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(suite()->host_get_handle_size(mid), 24u * kMaxGradientStops + 5);
    Arb_Dispose(suite(), &mid);

    // Flattening the stored value still gives back every original byte, so stops beyond the cap
    // are kept, not trimmed.
    std::vector<uint8_t> again(flat.size(), 0xEE);
    e.which_function = PF_Arbitrary_FLATTEN_FUNC;
    e.u.flatten_func_params = {nullptr, value, static_cast<A_u_long>(again.size()), again.data()};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    EXPECT_TRUE(again == flat);
    Arb_Dispose(suite(), &value);
}

// A NaN position in the middle and an appended infinite one leave only kThree's first and last
// stops, even though the count of 96 covers all four stored stops.
TEST_F(ArbGradient, StopsWithoutFinitePositionAreDropped) {
    std::vector<ArbGradientPt> stops = kThree;
    stops[1].position = std::numeric_limits<double>::quiet_NaN();
    stops.push_back({std::numeric_limits<double>::infinity(), 1, 1, 1, 1});
    PF_Handle h = make(stored(24 * 4, stops));
    const std::vector<ArbGradientPt> back = CreateGradientStdVecFromArb(suite(), h);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(same_bytes(back[0], kThree[0]));
    EXPECT_TRUE(same_bytes(back[1], kThree[2]));
    // Opacity indices count the stops as the reader returns them.
    ASSERT_EQ(Set_Opacity_Gradient_Pt(suite(), h, 1, 0.75f), PF_Err_NONE);
    EXPECT_EQ(CreateGradientStdVecFromArb(suite(), h)[1].alpha, 0.75f);
    EXPECT_EQ(Set_Opacity_Gradient_Pt(suite(), h, 2, 0.75f), PF_Err_INVALID_INDEX);
    suite()->host_dispose_handle(h);
}

// Negative, past-the-end and huge indices are refused without changing a byte, and a null handle
// is internal damage.
TEST_F(ArbGradient, OpacityIndexIsChecked) {
    PF_Handle h = store(kThree);
    const std::vector<uint8_t> before = bytes_of(h);
    for (int index : {-1, 3, 1000, std::numeric_limits<int>::max()})
        EXPECT_EQ(Set_Opacity_Gradient_Pt(suite(), h, index, 0.0f), PF_Err_INVALID_INDEX) << index;
    EXPECT_EQ(bytes_of(h), before);
    EXPECT_EQ(Set_Opacity_Gradient_Pt(suite(), nullptr, 0, 0.0f), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // A failed lock reads as no stops, so index 0 is out of range. The next call locks normally
    // and sets stop 2's alpha.
    handles().fail_lock();
    EXPECT_EQ(Set_Opacity_Gradient_Pt(suite(), h, 0, 0.0f), PF_Err_INVALID_INDEX);
    ASSERT_EQ(Set_Opacity_Gradient_Pt(suite(), h, 2, 0.5f), PF_Err_NONE);
    EXPECT_EQ(CreateGradientStdVecFromArb(suite(), h)[2].alpha, 0.5f);
    Arb_Dispose(suite(), &h);
}

// A zero count, null stops and one stop more than kMaxGradientStops are all refused. The sentinel
// 0x1 shows that the output pointer is left as it was.
TEST_F(ArbGradient, NothingToStoreIsReportedAndLeavesThePointer) {
    PF_Handle h = reinterpret_cast<PF_Handle>(0x1);  // never dereferenced
    EXPECT_EQ(Set_Arb_Gradient(suite(), &h, 0, kThree.data()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Set_Arb_Gradient(suite(), &h, 3, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Set_Arb_Gradient(suite(), &h, kMaxGradientStops + 1, kThree.data()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(h, reinterpret_cast<PF_Handle>(0x1));
    EXPECT_EQ(handles().live(), 0u);
}

// Replace builds the new value first. When allocation fails the old three-stop value stays; on
// success the old handle is freed and four stops are read.
TEST_F(ArbGradient, FailedReplaceKeepsTheOldValue) {
    PF_Handle value = store(kThree);
    const PF_Handle old_value = value;
    handles().fail_new();
    EXPECT_EQ(Replace_Arb_Gradient(suite(), &value, 4, defaultGrad.data()), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(value, old_value);
    EXPECT_EQ(CreateGradientStdVecFromArb(suite(), value).size(), 3u);
    ASSERT_EQ(Replace_Arb_Gradient(suite(), &value, 4, defaultGrad.data()), PF_Err_NONE);
    EXPECT_FALSE(handles().is_live(old_value));
    EXPECT_EQ(CreateGradientStdVecFromArb(suite(), value).size(), 4u);
    Arb_Dispose(suite(), &value);
}

// At 0.5 the default gradient lies between its stops at 0.33 and 0.66. Smooth mode mixes them by u
// = 0.17 / 0.33, about 0.515, moving the third channel from 1 to 0 and the fourth from 0 to 1.
TEST_F(ArbGradient, PlainSampling) {
    const float u = static_cast<float>((0.5 - 0.33) / (0.66 - 0.33));
    struct Case {
        double position;
        unsigned char smooth;
        GradientArgb expected;
    };
    // Without smoothing, one stop's colour is taken: 0.5 gets the 0.66 stop and 0.4 the 0.33 stop.
    // Positions below 0 or above 1, and NaN, give the same colour as position 0.
    const Case cases[] = {
        {0.5, 1, {1.0f, 0.0f, 1.0f + (0.0f - 1.0f) * u, 0.0f + (1.0f - 0.0f) * u}},
        {0.5, 0, {1, 0, 0, 1}},
        {0.4, 0, {1, 0, 1, 0}},
        {0.0, 1, {1, 1, 0, 0}},
        {-0.5, 1, {1, 1, 0, 0}},
        {2.0, 1, {1, 1, 0, 0}},
        {std::numeric_limits<double>::quiet_NaN(), 1, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get_Gradient_Color_At_Position(4, defaultGrad.data(), c.position, c.smooth), c.expected)
            << c.position << " smooth " << int(c.smooth);
    }
    // With no stops, every channel samples as zero.
    EXPECT_EQ(Get_Gradient_Color_At_Position(0, defaultGrad.data(), 0.5, 1), (GradientArgb{0, 0, 0, 0}));
    // Stops out of order are sampled in position order.
    const ArbGradientPt reversed[] = {defaultGrad[3], defaultGrad[2], defaultGrad[1], defaultGrad[0]};
    EXPECT_EQ(Get_Gradient_Color_At_Position(4, reversed, 0.5, 0), (GradientArgb{1, 0, 0, 1}));
}

// Builds both keys as handles, interpolates at t and returns the output's stops. An empty key is
// the one-zero-byte value that the create callback makes.
class ArbGradientInterpolation : public ArbGradient {
protected:
    std::vector<ArbGradientPt> interpolate(const std::vector<ArbGradientPt>& l, const std::vector<ArbGradientPt>& r,
                                           double t) {
        PF_Handle left = l.empty() ? make({0}) : store(l);
        PF_Handle right = r.empty() ? make({0}) : store(r);
        PF_Handle out = nullptr;
        EXPECT_EQ(Arb_Gradient_Interpolate(suite(), t, &left, &right, &out), PF_Err_NONE);
        std::vector<ArbGradientPt> result = CreateGradientStdVecFromArb(suite(), out);
        suite()->host_dispose_handle(left);
        suite()->host_dispose_handle(right);
        if (out) suite()->host_dispose_handle(out);
        return result;
    }
};

// The result takes the larger stop count, 4 here, and each pair of stops is mixed in single
// precision.
TEST_F(ArbGradientInterpolation, UnpairedStopsAreSampledFromTheOtherKey) {
    const std::vector<ArbGradientPt> two = {{0.0, 1, 0, 0, 0}, {1.0, 1, 1, 1, 1}};
    const std::vector<ArbGradientPt> four(defaultGrad.begin(), defaultGrad.end());
    const std::vector<ArbGradientPt> result = interpolate(two, four, 0.25);
    ASSERT_EQ(result.size(), 4u);
    // Stop 2 pairs the right key's stop at 0.66 with the left key sampled there.
    const float t = 0.25f;
    // The left key has no stop 2, so its colour is sampled at the right stop's 0.66 and moved 25%
    // toward that stop's red 0 and blue 1.
    const GradientArgb left_at = Get_Gradient_Color_At_Position(2, two.data(), 0.66, 1);
    EXPECT_EQ(result[2].position, static_cast<double>(0.66f));
    EXPECT_EQ(result[2].red, left_at[1] + (0.0f - left_at[1]) * t);
    EXPECT_EQ(result[2].blue, left_at[3] + (1.0f - left_at[3]) * t);
    // Stop 1 pairs by index: left position 1.0 with right position 0.33.
    EXPECT_EQ(result[1].position, static_cast<double>(1.0f + (0.33f - 1.0f) * t));
}

// Stops pair by stored index, not by position: 0 pairs with 1 in both directions, so both results
// sit at 0.5, and red mixes 1 with 0 to give 0.5.
TEST_F(ArbGradientInterpolation, PairsByStoredIndexWithoutSorting) {
    const std::vector<ArbGradientPt> a = {{0.0, 1, 1, 0, 0}, {1.0, 1, 0, 0, 1}};
    const std::vector<ArbGradientPt> b = {{1.0, 1, 0, 0, 1}, {0.0, 1, 1, 0, 0}};
    const std::vector<ArbGradientPt> result = interpolate(a, b, 0.5);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].position, 0.5);
    EXPECT_EQ(result[0].red, 0.5f);
    EXPECT_EQ(result[1].position, 0.5);
}

// Two empty keys give no stops and leave no handle live. An empty left key against three stops at
// t = 0 gives the right key's three, and a null key pointer is a bad parameter.
TEST_F(ArbGradientInterpolation, EmptyKeysWriteNothing) {
    EXPECT_TRUE(interpolate({}, {}, 0.5).empty());
    EXPECT_EQ(handles().live(), 0u);
    EXPECT_EQ(interpolate({}, kThree, 0.0).size(), 3u);
    PF_Handle h = nullptr;
    EXPECT_EQ(Arb_Gradient_Interpolate(suite(), 0.5, nullptr, &h, &h), PF_Err_BAD_CALLBACK_PARAM);
}

// When the output cannot be allocated, the result is out of memory and out stays null.
TEST_F(ArbGradientInterpolation, FailedWriteIsReported) {
    PF_Handle left = store(kThree);
    PF_Handle out = nullptr;
    handles().fail_new();
    EXPECT_EQ(Arb_Gradient_Interpolate(suite(), 0.5, &left, &left, &out), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(out, nullptr);
    Arb_Dispose(suite(), &left);
}

// Through the dispatcher, a missing handle suite is thrown as an int error code rather than
// returned, which ends the host call. out was nulled by the earlier dispose and stays null.
TEST_F(ArbGradientInterpolation, HandlerInterpolatesAndThrowsForAMissingSuite) {
    PF_Handle left = store(kThree);
    PF_Handle out = nullptr;
    PF_ArbParamsExtra e{};
    e.id = kGradientArbDiskId;
    e.which_function = PF_Arbitrary_INTERP_FUNC;
    e.u.interp_func_params = {nullptr, left, left, 0.5, &out};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    EXPECT_EQ(CreateGradientStdVecFromArb(suite(), out).size(), 3u);
    Arb_Dispose(suite(), &out);
    sim::Suites::instance().withhold(kPFHandleSuite);
    try {
        HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e);
        ADD_FAILURE() << "a missing suite must end the command";
    } catch (int err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_EQ(out, nullptr);
    // Called directly with no extra block, the gradient handler reports internal damage.
    EXPECT_EQ(GradientArb_Handler(in_data(), nullptr), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // The suite is restored before left is disposed through it.
    sim::Suites::instance().withhold(kPFHandleSuite, false);
    Arb_Dispose(suite(), &left);
}

}  // namespace
