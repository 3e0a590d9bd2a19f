/*
 * Tests the width-graph value, which is stored as a version word, a byte count, 112-byte point
 * records and a closing zero. Set_Arb_Graph writes version 2, and Arb_Flatten_Graph writes 2 into
 * its output whatever the value holds. Arb_UnFlatten_Graph refuses bytes that are not a consistent
 * version 2 graph within kMaxGraphPoints, while the three readers take only the whole records
 * inside both the count and the handle. ApplyConstraints pins the end points, spaces out the inner
 * ones and derives the drawn tangents from the user handles; the Check functions flag handles that
 * point the wrong way. Sampling and interpolation are run both directly and through
 * HandleArbitrary with the graph id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ArbDelegate.hpp"
#include "ArbGraph.hpp"
#include "sim_handle_fixture.hpp"

namespace {

// Each default point's tangents are single-precision 0.1, which is 0.10000000149011612 once
// widened, except for the first point's in-tangent and the last point's out-tangent. User handles
// and copies match the drawn values.
TEST(ArbGraphDefault, FivePointsAtFullWidthWithSinglePrecisionHandles) {
    const double xs[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    for (size_t i = 0; i < defaultGraph5.size(); ++i) {
        const ArbGraphPt& p = defaultGraph5[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.vertex.x, xs[i]);
        EXPECT_EQ(p.vertex.y, 0.0);
        EXPECT_EQ(p.vertex.tan_in_x, i == 0 ? 0.0 : -0.10000000149011612);
        EXPECT_EQ(p.vertex.tan_out_x, i == 4 ? 0.0 : 0.10000000149011612);
        EXPECT_EQ(p.user_in_x, p.vertex.tan_in_x);
        EXPECT_EQ(p.user_out_x, p.vertex.tan_out_x);
        EXPECT_EQ(p.copy_x, p.vertex.x);
        EXPECT_EQ(p.reserved, -1);
        EXPECT_EQ(p.mirror, 1);
        EXPECT_EQ(p.in_dragged_last, 0);
        EXPECT_EQ(p.linear, 0);
        // Padding is part of the stored bytes, so it must be zero for byte-exact files.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
        EXPECT_EQ(bytes[54] | bytes[55], 0);
        for (int b = 105; b < 112; ++b) EXPECT_EQ(bytes[b], 0) << b;
    }
}


// Makes a point from default point 1, moving x and y together with their copies so that constraint
// tests start from a consistent point.
ArbGraphPt point(double x, double y = 0.0) {
    ArbGraphPt p = defaultGraph5[1];
    p.vertex.x = p.copy_x = x;
    p.vertex.y = p.copy_y = y;
    return p;
}

// Builds points at the given x values, all at y 0 and all with default point 1's handles.
std::vector<ArbGraphPt> xs(std::initializer_list<double> values) {
    std::vector<ArbGraphPt> points;
    for (double x : values) points.push_back(point(x));
    return points;
}

// Compares two points bit for bit, padding included.
bool same_bytes(const ArbGraphPt& a, const ArbGraphPt& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ArbGraph : public SimHandleTest {
protected:
    // Stores the points as a new value and fails the test on error.
    PF_Handle store(const std::vector<ArbGraphPt>& points) {
        PF_Handle h = nullptr;
        EXPECT_EQ(Set_Arb_Graph(suite(), &h, static_cast<uint32_t>(points.size()), points.data()), PF_Err_NONE);
        return h;
    }
    static std::vector<uint8_t> stored(uint32_t version, uint32_t claimed, const std::vector<ArbGraphPt>& points,
                                       bool closing_zero = true) {
        // Lays out the bytes by hand (4-byte version, 4-byte byte count, the records and an
        // optional closing zero), so that counts and versions can disagree with the content.
        std::vector<uint8_t> bytes;
        append(bytes, version);
        append(bytes, claimed);
        for (const ArbGraphPt& p : points) append(bytes, p);
        if (closing_zero) bytes.push_back(0);
        return bytes;
    }
    const std::vector<ArbGraphPt> five{defaultGraph5.begin(), defaultGraph5.end()};
};

// The 569 bytes are version 2, count 560 (0x230, five records of 112), the records as they are and
// a closing zero.
TEST_F(ArbGraph, DefaultIsStoredIn569Bytes) {
    PF_Handle h = store(five);
    const std::vector<uint8_t> bytes = bytes_of(h);
    ASSERT_EQ(bytes.size(), 569u);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)),
              (std::vector<uint8_t>{0x02, 0, 0, 0, 0x30, 0x02, 0, 0}));
    EXPECT_EQ(std::memcmp(bytes.data() + 8, defaultGraph5.data(), 560), 0);
    EXPECT_EQ(bytes.back(), 0);
    const std::vector<ArbGraphPt> back = CreateGraphStdVecFromArb(suite(), h);
    ASSERT_EQ(back.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(same_bytes(back[i], defaultGraph5[i])) << i;
    Arb_Dispose(suite(), &h);
}

// Flatten copies the value exactly. Unflatten accepts both the 569 bytes and the 568 without the
// closing zero, and reads five points either way.
TEST_F(ArbGraph, FlattenAndUnflattenRoundTripByteForByte) {
    PF_Handle h = store(five);
    std::vector<uint8_t> flat(569);
    ASSERT_EQ(Arb_Flatten_Graph(suite(), &h, flat.data(), flat.size()), PF_Err_NONE);
    EXPECT_EQ(flat, bytes_of(h));
    PF_Handle back = nullptr;
    ASSERT_EQ(Arb_UnFlatten_Graph(suite(), &back, flat.data(), flat.size()), PF_Err_NONE);
    EXPECT_EQ(bytes_of(back), flat);
    Arb_Dispose(suite(), &back);
    // Without the closing zero the bytes are a graph all the same.
    ASSERT_EQ(Arb_UnFlatten_Graph(suite(), &back, flat.data(), 568), PF_Err_NONE);
    EXPECT_EQ(CreateGraphStdVecFromArb(suite(), back).size(), 5u);
    Arb_Dispose(suite(), &back);
    Arb_Dispose(suite(), &h);
}

// Flattened bytes come from project files: anything but a consistent version 2 graph is
// refused, and no value is made.
TEST_F(ArbGraph, UnflattenRefusesInconsistentBytes) {
    // A good input is exactly 8 + count bytes, or one more for the zero. Each case breaks one
    // rule, must be refused and must make no value.
    const std::vector<uint8_t> good = stored(2, 560, five);
    std::vector<uint8_t> long_by_one = good;
    long_by_one.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t size;
    };
    // 113 is not a multiple of 112, 1120 claims ten records where five exist, and the cap case
    // claims kMaxGraphPoints + 1 records with none present.
    const Case cases[] = {
        {"one byte short of the records", good, 567},
        {"one byte past the closing zero", long_by_one, 570},
        {"shorter than the header", good, 7},
        {"version 1", stored(1, 560, five), 569},
        {"version 3", stored(3, 560, five), 569},
        {"count not a whole record", stored(2, 113, {point(0)}, false), 8 + 113},
        {"count claims more than there is", stored(2, 1120, five), 569},
        {"count near the 32-bit end", stored(2, 0xFFFFFFF0u, five), 569},
        {"count beyond the point cap", stored(2, (kMaxGraphPoints + 1) * 112, {}), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        // resize pads or cuts the bytes to the size passed, keeping at least one byte so data() is
        // not null and the size alone decides the outcome.
        bytes.resize(std::max<uint64_t>(c.size, 1));
        PF_Handle h = nullptr;
        EXPECT_EQ(Arb_UnFlatten_Graph(suite(), &h, bytes.data(), c.size), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(h, nullptr);
    }
    PF_Handle h = nullptr;
    // A null byte pointer or a null output pointer is internal damage.
    EXPECT_EQ(Arb_UnFlatten_Graph(suite(), &h, nullptr, 569), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(Arb_UnFlatten_Graph(suite(), nullptr, good.data(), 569), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // A host that cannot lock the new value gets an error and no half-made value.
    handles().fail_lock();
    EXPECT_EQ(Arb_UnFlatten_Graph(suite(), &h, good.data(), 569), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(handles().live(), 0u);
}

// The value carries version word 7. Flatten has to leave it alone and write version 2 only into
// the output.
TEST_F(ArbGraph, FlattenWritesOnlyTheBuffer) {
    std::vector<uint8_t> bytes = stored(7, 560, five);  // an older version word
    PF_Handle h = make(bytes);
    // A buffer one byte short of the 569-byte value gives out of memory, and the buffer keeps its
    // 0xEE fill.
    std::vector<uint8_t> small(568, 0xEE);
    EXPECT_EQ(Arb_Flatten_Graph(suite(), &h, small.data(), small.size()), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(small, std::vector<uint8_t>(568, 0xEE));
    std::vector<uint8_t> flat(569);
    ASSERT_EQ(Arb_Flatten_Graph(suite(), &h, flat.data(), flat.size()), PF_Err_NONE);
    EXPECT_EQ(bytes_of(h), bytes) << "the live value was written";
    EXPECT_EQ(flat[0], 2);
    EXPECT_TRUE(std::equal(flat.begin() + 1, flat.end(), bytes.begin() + 1));
    // Values shorter than the header are copied as they are, never written past.
    PF_Handle tiny = make({0});
    uint8_t one = 0xEE;
    EXPECT_EQ(Arb_Flatten_Graph(suite(), &tiny, &one, 1), PF_Err_NONE);
    EXPECT_EQ(one, 0);
    PF_Handle none = nullptr;
    EXPECT_EQ(Arb_Flatten_Graph(suite(), &none, flat.data(), flat.size()), PF_Err_NONE);
    EXPECT_EQ(Arb_Flatten_Graph(suite(), nullptr, flat.data(), flat.size()), PF_Err_INTERNAL_STRUCT_DAMAGED);
    suite()->host_dispose_handle(tiny);
    suite()->host_dispose_handle(h);
}

// All three readers agree: each returns the whole 112-byte records inside both the claimed count
// and the handle, and none of them checks the version word.
TEST_F(ArbGraph, ReadersNeverPassTheHandleEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t expected;
    };
    // The count 560 is kept but the handle is cut to 8 + 224 + 50 bytes: two whole records and
    // part of a third.
    std::vector<uint8_t> truncated = stored(2, 560, five, false);
    truncated.resize(8 + 112 * 2 + 50);
    // A claim of 250 gives 2 records (224 bytes), a huge claim over five real records gives 5, and
    // version 9 with 224 claimed still reads 2.
    const Case cases[] = {
        {"made by the create callback", {0}, 0},
        {"header cut short", {2, 0, 0, 0, 0x30, 0x02}, 0},
        {"count of 250", stored(2, 250, five), 2},
        {"count beyond the handle", stored(2, 0xFFFFFFF0u, five), 5},
        {"truncated record", truncated, 2},
        {"count of 0", stored(2, 0, five), 0},
        {"version not checked", stored(9, 224, five), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PF_Handle h = make(c.bytes);
        EXPECT_EQ(CreateGraphStdVecFromArb(suite(), h).size(), c.expected);
        EXPECT_EQ(CreateReadOnlyGraphStdVecFromArb(suite(), h).size(), c.expected);
        EXPECT_EQ(CreateVertexStdVecFromArb(suite(), h).size(), c.expected);
        suite()->host_dispose_handle(h);
    }
    PF_Handle h = store(five);
    // With the lock failing, the locking reader returns nothing, while the Block form still
    // returns all five points.
    handles().fail_lock();
    EXPECT_TRUE(CreateGraphStdVecFromArb(suite(), h).empty());
    EXPECT_EQ(CreateGraphStdVecFromArbBlock(suite(), h).size(), 5u);
    Arb_Dispose(suite(), &h);
}

// Unflatten refuses more points than any writer stores; a handle that holds more all the
// same is read only up to the writers' cap, as the gradient's is.
TEST_F(ArbGraph, PointsBeyondTheWritersCapAreRefusedOrNotRead) {
    // kMaxGraphPoints + 1 copies of a default point, laid out as a consistent version 2 value with
    // its closing zero.
    const std::vector<ArbGraphPt> many(size_t{kMaxGraphPoints} + 1, defaultGraph5[1]);
    const std::vector<uint8_t> flat = stored(2, static_cast<uint32_t>(112 * many.size()), many);
    PF_ArbParamsExtra e{};
    e.id = kGraphArbDiskId;
    PF_Handle value = nullptr;
    e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    e.u.unflatten_func_params = {nullptr, static_cast<A_u_long>(flat.size()), flat.data(), &value};
    // The dispatcher refuses this as internal damage and makes no value, although the gradient
    // keeps oversize values.
    EXPECT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(value, nullptr);

    // Put straight into a handle, the same bytes read as kMaxGraphPoints points in every reader.
    // Interpolation writes 112 bytes for each capped point plus the 9 bytes of header and zero.
    value = make(flat);
    EXPECT_EQ(CreateGraphStdVecFromArb(suite(), value).size(), size_t{kMaxGraphPoints});
    EXPECT_EQ(CreateReadOnlyGraphStdVecFromArb(suite(), value).size(), size_t{kMaxGraphPoints});
    EXPECT_EQ(CreateVertexStdVecFromArb(suite(), value).size(), size_t{kMaxGraphPoints});
    PF_Handle mid = nullptr;
    EXPECT_EQ(Arb_Graph_Interpolate(suite(), 0.5, &value, &value, &mid), PF_Err_NONE);
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(suite()->host_get_handle_size(mid), 112u * kMaxGraphPoints + 9);
    Arb_Dispose(suite(), &mid);
    // Interpolation only read the value, and its bytes are untouched.
    EXPECT_EQ(bytes_of(value), flat);
    Arb_Dispose(suite(), &value);
}

// Marking point 1 linear zeroes point 1's out-tangent and point 2's in-tangent only in the
// read-only copy used for drawing. The other tangent, the user handles and the stored form all
// keep their values.
TEST_F(ArbGraph, ReadOnlyFormZeroesTheTangentsOfLinearSegments) {
    std::vector<ArbGraphPt> points = five;
    points[1].linear = 1;
    points[4].linear = 1;  // the last point has no next one
    PF_Handle h = store(points);
    const std::vector<ArbGraphPt> drawn = CreateReadOnlyGraphStdVecFromArb(suite(), h);
    const std::vector<ArbGraphPt> stored_points = CreateGraphStdVecFromArb(suite(), h);
    EXPECT_EQ(drawn[1].vertex.tan_out_x, 0.0);
    EXPECT_EQ(drawn[2].vertex.tan_in_x, 0.0);
    EXPECT_EQ(drawn[1].vertex.tan_in_x, five[1].vertex.tan_in_x);
    EXPECT_EQ(drawn[1].user_out_x, five[1].user_out_x);
    EXPECT_EQ(stored_points[1].vertex.tan_out_x, five[1].vertex.tan_out_x);
    EXPECT_EQ(stored_points[2].vertex.tan_in_x, five[2].vertex.tan_in_x);
    Arb_Dispose(suite(), &h);
}

// Zero points, null points, a null suite and more than kMaxGraphPoints are all refused as bad
// parameters.
TEST_F(ArbGraph, WritesRefuseNothingToStoreAndKeepTheOldValue) {
    PF_Handle value = store(five);
    const PF_Handle old_value = value;
    EXPECT_EQ(Set_Arb_Graph(suite(), &value, 0, five.data()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Set_Arb_Graph(suite(), &value, 5, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Set_Arb_Graph(nullptr, &value, 5, five.data()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Set_Arb_Graph(suite(), &value, kMaxGraphPoints + 1, five.data()), PF_Err_BAD_CALLBACK_PARAM);
    // A failed lock makes Replace report out of memory, keep the old value and free its half-made
    // handle, so only the old value stays live. The next Replace succeeds and frees the old
    // handle.
    handles().fail_lock();
    EXPECT_EQ(Replace_Arb_Graph(suite(), &value, 2, five.data()), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(value, old_value);
    EXPECT_EQ(handles().live(), 1u);
    ASSERT_EQ(Replace_Arb_Graph(suite(), &value, 2, five.data()), PF_Err_NONE);
    EXPECT_FALSE(handles().is_live(old_value));
    EXPECT_EQ(CreateGraphStdVecFromArb(suite(), value).size(), 2u);
    Arb_Dispose(suite(), &value);
}

// ApplyConstraints moves the first point to 0 and the last to 1, and it keeps inner points at
// least 0.001 from each other and from the ends.
TEST(ArbGraphConstraints, InnerPointsKeepTheirGaps) {
    struct Case {
        std::vector<double> before;
        std::vector<double> after;
    };
    // 0.0004 moves up to 0.001. 0.9999 moves down to 0.999, and that pushes 0.9995 to 0.998. A
    // duplicate 0.3 moves to 0.301, and end points at 0.2 and 0.7 become 0 and 1.
    const Case cases[] = {
        {{0, 0.0004, 1}, {0, 0.001, 1}},
        {{0, 0.9995, 0.9999, 1}, {0, 0.998, 0.999, 1}},
        {{0.2, 0.5, 0.7}, {0, 0.5, 1}},
        {{0, 0.3, 0.3, 1}, {0, 0.3, 0.301, 1}},
    };
    for (const Case& c : cases) {
        std::vector<ArbGraphPt> points;
        for (double x : c.before) points.push_back(point(x));
        ApplyConstraints(points);
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].vertex.x, c.after[i]) << "point " << i << " of " << c.before.size();
            // copy_x follows every x that moved.
            EXPECT_EQ(points[i].copy_x, points[i].vertex.x);
        }
    }
}

// Point 1's out-handle points at 45 degrees, but the next point is only 0.1 away. The tangent is
// scaled along that direction until its x reaches 0.1, giving (0.1, 0.1) rounded to float, while
// the user handle keeps its (0.5, 0.5).
TEST(ArbGraphConstraints, HandlesAreShortenedToTheNeighbourAlongTheUserDirection) {
    std::vector<ArbGraphPt> points = xs({0, 0.4, 0.5, 1});
    points[1].user_out_x = 0.5;
    points[1].user_out_y = 0.5;
    ApplyConstraints(points);
    EXPECT_NEAR(points[1].vertex.tan_out_x, 0.1, 1e-6);
    EXPECT_NEAR(points[1].vertex.tan_out_y, 0.1, 1e-6);
    EXPECT_EQ(points[1].vertex.tan_out_x, static_cast<double>(static_cast<float>(points[1].vertex.tan_out_x)));
    EXPECT_EQ(points[1].user_out_x, 0.5);
    EXPECT_EQ(points[1].user_out_y, 0.5);
}

// A handle 0.2 long pointing left from x 0.05 is cut to -0.05, so its tip ends exactly on point 0
// at x 0.
TEST(ArbGraphConstraints, LengthLimitAlreadyKeepsTheTipInside) {
    std::vector<ArbGraphPt> points = xs({0, 0.05, 1});
    points[1].user_in_x = -0.2;
    points[1].user_in_y = 0.0;
    ApplyConstraints(points);
    EXPECT_NEAR(points[1].vertex.tan_in_x, -0.05, 1e-7);
    EXPECT_EQ(points[1].vertex.tan_in_y, 0.0);
}

// The outer tangents of the end points (-7 and 7 here) and the inner y values are left alone, and
// user handles are not rewritten. A lone point is not moved to either end.
TEST(ArbGraphConstraints, EndTangentsAndUserHandlesStay) {
    std::vector<ArbGraphPt> points = xs({0, 0.5, 1});
    points[0].vertex.tan_in_x = -7;
    points[2].vertex.tan_out_x = 7;
    points[1].vertex.y = 0.25;
    ApplyConstraints(points);
    EXPECT_EQ(points[0].vertex.tan_in_x, -7);
    EXPECT_EQ(points[2].vertex.tan_out_x, 7);
    EXPECT_EQ(points[1].vertex.y, 0.25);
    EXPECT_EQ(points[1].user_in_x, -kGraphDefaultHandle);
    std::vector<ArbGraphPt> one = xs({0.3});
    ApplyConstraints(one);
    EXPECT_EQ(one[0].vertex.x, 0.3);
}

// Whatever the user handles hold, the derived tangents point the right way, stay
// within x 0..1 and never reach past the neighbouring point.
// Regression: a straight-up handle came out of the single-precision trigonometry with
// an x a hair below zero and was then taken for an invalid handle.
TEST(ArbGraphConstraints, AxisAlignedHandlesStayOnTheirAxis) {
    // A handle pointing straight down and one pointing straight up must both give an x of exactly
    // 0, not a tiny negative value, and the check must then pass them.
    std::vector<ArbGraphPt> points = xs({0, 0.5, 1});
    points[1].user_in_x = 0.0;
    points[1].user_in_y = -0.2;
    points[1].user_out_x = 0.0;
    points[1].user_out_y = 0.3;
    ApplyConstraints(points);
    EXPECT_EQ(points[1].vertex.tan_in_x, 0.0);
    EXPECT_EQ(points[1].vertex.tan_out_x, 0.0);
    EXPECT_NEAR(points[1].vertex.tan_out_y, 0.3, 1e-6);
    EXPECT_FALSE(CheckForInvalidVertexValuesVector(points));
}

// Every pairing of seven handle shapes, including zero-length, near-vertical and very long ones,
// is applied to five unevenly spaced points.
TEST(ArbGraphConstraints, DerivedTangentsRespectTheInvariants) {
    const double handles[][2] = {{-0.3, 0.2}, {0.3, -0.9}, {0, 1}, {0, 0}, {-2, -2}, {1e-9, 5}, {-1e3, 1e3}};
    for (const auto& in : handles) {
        for (const auto& out : handles) {
            std::vector<ArbGraphPt> points = xs({0, 0.1, 0.6, 0.95, 1});
            for (ArbGraphPt& p : points) {
                // In-handles are made to point left and out-handles right, the directions the
                // check requires.
                p.user_in_x = -std::fabs(in[0]);
                p.user_in_y = in[1];
                p.user_out_x = std::fabs(out[0]);
                p.user_out_y = out[1];
            }
            ApplyConstraints(points);
            for (size_t i = 0; i < points.size(); ++i) {
                const PF_PathVertex& v = points[i].vertex;
                // Each in-tangent must point left with its tip at or after the previous point, and
                // each out-tangent must point right with its tip at or before the next point; 1e-6
                // allows for float rounding.
                if (i > 0) {
                    EXPECT_LE(v.tan_in_x, 0.0);
                    EXPECT_GE(v.x + v.tan_in_x, points[i - 1].vertex.x - 1e-6) << i;
                }
                if (i + 1 < points.size()) {
                    EXPECT_GE(v.tan_out_x, 0.0);
                    EXPECT_LE(v.x + v.tan_out_x, points[i + 1].vertex.x + 1e-6) << i;
                }
            }
            EXPECT_FALSE(CheckForInvalidVertexValuesVector(points));
        }
    }
}

// An empty vector and the default point are both valid. An out-tangent pointing left, an
// in-tangent pointing right, or a user handle whose x has its sign flipped makes a point invalid.
TEST(ArbGraphChecks, InvalidHandleDirections) {
    EXPECT_FALSE(CheckForInvalidVertexValuesVector({}));
    EXPECT_FALSE(CheckForInvalidPathVertexValues(defaultGraph5[2]));
    // Member pointers let one loop flip each user handle's x in turn.
    double ArbGraphPt::*user_fields[] = {&ArbGraphPt::user_in_x, &ArbGraphPt::user_out_x};
    ArbGraphPt p = defaultGraph5[2];
    p.vertex.tan_out_x = -0.01;
    EXPECT_TRUE(CheckForInvalidPathVertexValues(p));
    p = defaultGraph5[2];
    p.vertex.tan_in_x = 0.01;
    EXPECT_TRUE(CheckForInvalidPathVertexValues(p));
    for (auto field : user_fields) {
        p = defaultGraph5[2];
        p.*field = -(p.*field);
        EXPECT_TRUE(CheckForInvalidPathVertexValues(p));
    }
}

// 0.125 is midway between points 0 and 1, so every vertex field is mixed halfway: x is 0.125, the
// in-tangent is halfway between 0 and -0.1, and the out-tangent stays 0.1 because both points have
// 0.1.
TEST(ArbGraphSampling, VertexAtPosition) {
    const PF_PathVertex v = Get_Vertex_At_Position(5, defaultGraph5.data(), 0.125);
    EXPECT_DOUBLE_EQ(v.x, 0.125);
    EXPECT_NEAR(v.tan_in_x, -0.05, 1e-7);
    EXPECT_NEAR(v.tan_out_x, 0.1, 1e-7);
    struct Case {
        double x;
        size_t expected_point;
    };
    // Positions past either end give that end's vertex unchanged, NaN gives the first one, and 0.5
    // gives point 2's vertex exactly.
    for (const Case& c : {Case{1.5, 4}, Case{0.5, 2}, Case{-0.25, 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
        const PF_PathVertex at = Get_Vertex_At_Position(5, defaultGraph5.data(), c.x);
        EXPECT_EQ(std::memcmp(&at, &defaultGraph5[c.expected_point].vertex, sizeof at), 0) << c.x;
    }
    // With no points, x comes out 0.
    const PF_PathVertex none = Get_Vertex_At_Position(0, defaultGraph5.data(), 0.5);
    EXPECT_EQ(none.x, 0.0);
    // Points out of order are walked in x order.
    const ArbGraphPt shuffled[] = {defaultGraph5[4], defaultGraph5[0], defaultGraph5[2]};
    // In x order the points are 0, 0.5 and 1, so 0.25 lies halfway between the first two.
    EXPECT_DOUBLE_EQ(Get_Vertex_At_Position(3, shuffled, 0.25).x, 0.25);
}

// Each field is mixed in float and then widened, so the result equals the float arithmetic
// exactly, not the double arithmetic.
TEST(ArbGraphSampling, LerpVertexIsSinglePrecision) {
    const PF_PathVertex a{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const PF_PathVertex b{1.1, 1.2, 1.3, 1.4, 1.5, 1.6};
    const PF_PathVertex m = lerp_vertex(a, b, 0.3f);
    EXPECT_EQ(m.x, static_cast<double>(0.1f + (1.1f - 0.1f) * 0.3f));
    EXPECT_EQ(m.tan_out_y, static_cast<double>(0.6f + (1.6f - 0.6f) * 0.3f));
}

class ArbGraphInterpolation : public ArbGraph {
protected:
    // Builds both keys, interpolates, checks that the output holds 112 bytes per point plus 9, and
    // returns its points. An empty key is a single zero byte.
    std::vector<ArbGraphPt> interpolate(const std::vector<ArbGraphPt>& l, const std::vector<ArbGraphPt>& r,
                                        double t) {
        PF_Handle left = l.empty() ? make({0}) : store(l);
        PF_Handle right = r.empty() ? make({0}) : store(r);
        PF_Handle out = nullptr;
        EXPECT_EQ(Arb_Graph_Interpolate(suite(), t, &left, &right, &out), PF_Err_NONE);
        std::vector<ArbGraphPt> result;
        if (out) {
            EXPECT_EQ(suite()->host_get_handle_size(out), 112 * (out ? CreateGraphStdVecFromArb(suite(), out).size() : 0) + 9);
            result = CreateGraphStdVecFromArb(suite(), out);
            suite()->host_dispose_handle(out);
        }
        suite()->host_dispose_handle(left);
        suite()->host_dispose_handle(right);
        return result;
    }
};

// The result has the left key's three points. Point 1 pairs with the right key's point 1 at x
// 0.25, giving x = 0.5 + (0.25 - 0.5) * 0.5 = 0.375 in float, with y and copy_y both 0.5. linear
// and mirror come from the left point.
TEST_F(ArbGraphInterpolation, BlendsTheLeftKeysPointsWithTheirPartners) {
    std::vector<ArbGraphPt> left = xs({0, 0.5, 1});
    left[1].linear = 1;
    left[1].mirror = 0;
    std::vector<ArbGraphPt> right = five;
    for (ArbGraphPt& p : right) p.vertex.y = p.copy_y = 1.0;
    const std::vector<ArbGraphPt> result = interpolate(left, right, 0.5);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[1].vertex.x, static_cast<double>(0.5f + (0.25f - 0.5f) * 0.5f));
    EXPECT_EQ(result[1].vertex.y, 0.5);
    EXPECT_EQ(result[1].copy_y, 0.5);
    EXPECT_EQ(result[1].linear, 1);
    EXPECT_EQ(result[1].mirror, 0);
}

// At t = 0 the values still pass through float, so doubles that a float cannot hold come out
// rounded.
TEST_F(ArbGraphInterpolation, AtTheLeftKeyValuesAreRoundedToSinglePrecision) {
    std::vector<ArbGraphPt> left = xs({0, 0.3, 1});
    left[1].user_out_y = 0.123456789;
    const std::vector<ArbGraphPt> result = interpolate(left, five, 0.0);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[1].vertex.x, static_cast<double>(0.3f));
    EXPECT_EQ(result[1].user_out_y, static_cast<double>(0.123456789f));
}

// The right key has only two points, so at t = 1 point 1 takes the right key's x of 1. Points 2 to
// 4 have no partner and are copied unchanged.
TEST_F(ArbGraphInterpolation, SurplusLeftPointsAreKept) {
    std::vector<ArbGraphPt> right = xs({0, 1});
    const std::vector<ArbGraphPt> result = interpolate(five, right, 1.0);
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(result[1].vertex.x, 1.0);
    for (size_t i = 2; i < 5; ++i) EXPECT_TRUE(same_bytes(result[i], five[i])) << i;
}

// An empty left key gives no points even with a full right key, and a null right pointer is a bad
// parameter.
TEST_F(ArbGraphInterpolation, EmptyLeftKeyWritesNothing) {
    EXPECT_TRUE(interpolate({}, five, 0.5).empty());
    PF_Handle h = nullptr;
    EXPECT_EQ(Arb_Graph_Interpolate(suite(), 0.5, &h, nullptr, &h), PF_Err_BAD_CALLBACK_PARAM);
}

// A failed allocation gives out of memory and leaves out null.
TEST_F(ArbGraphInterpolation, FailedWriteIsReported) {
    PF_Handle left = store(five);
    PF_Handle out = nullptr;
    handles().fail_new();
    EXPECT_EQ(Arb_Graph_Interpolate(suite(), 0.5, &left, &left, &out), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(out, nullptr);
    Arb_Dispose(suite(), &left);
}

// Through the dispatcher with the graph id: the flat size is 569, flattening works, unflatten
// refuses 567 bytes and accepts 569, the two values compare equal, and interpolation keeps five
// points.
TEST_F(ArbGraph, HandlerRoutesItsOwnSelectorsAndTheRestToTheGenericOne) {
    PF_Handle h = store(five);
    PF_ArbParamsExtra e{};
    e.id = kGraphArbDiskId;
    A_u_long size = 0;
    e.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
    e.u.flat_size_func_params = {nullptr, h, &size};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    ASSERT_EQ(size, 569u);
    std::vector<uint8_t> flat(size);
    e.which_function = PF_Arbitrary_FLATTEN_FUNC;
    e.u.flatten_func_params = {nullptr, h, size, flat.data()};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    PF_Handle back = nullptr;
    e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    e.u.unflatten_func_params = {nullptr, size - 2, flat.data(), &back};
    EXPECT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_INTERNAL_STRUCT_DAMAGED);
    e.u.unflatten_func_params = {nullptr, size, flat.data(), &back};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    PF_ArbCompareResult same = -1;
    e.which_function = PF_Arbitrary_COMPARE_FUNC;
    e.u.compare_func_params = {nullptr, h, back, &same};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    EXPECT_EQ(same, PF_ArbCompare_EQUAL);
    PF_Handle mid = nullptr;
    e.which_function = PF_Arbitrary_INTERP_FUNC;
    e.u.interp_func_params = {nullptr, h, back, 0.5, &mid};
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    EXPECT_EQ(CreateGraphStdVecFromArb(suite(), mid).size(), 5u);
    // Called directly without an extra block, the graph handler reports internal damage.
    EXPECT_EQ(GraphArb_Handler(in_data(), nullptr, nullptr), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // With the handle suite withheld, the dispatcher throws an int, as it does for the gradient,
    // instead of returning an error.
    sim::Suites::instance().withhold(kPFHandleSuite);
    e.which_function = PF_Arbitrary_FLATTEN_FUNC;
    e.u.flatten_func_params = {nullptr, h, size, flat.data()};
    EXPECT_THROW(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), int);
    sim::Suites::instance().withhold(kPFHandleSuite, false);
    for (PF_Handle* p : {&h, &back, &mid}) Arb_Dispose(suite(), p);
}

}  // namespace
