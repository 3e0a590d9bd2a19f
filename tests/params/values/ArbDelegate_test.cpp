/*
 * Drives the generic arbitrary-data handler through each selector on a simulated host handle
 * suite, checking result codes, output handles and how many handles stay live. HandleArbitrary
 * dispatches on the id in the extra block, while the fixture's generic() calls Arb_Handler
 * directly so that only the selector matters. The fixture's handles() can make allocation or
 * locking fail, which the copy, unflatten and default tests use to show that nothing half-made
 * survives. Arb_Default, Arb_Dispose and Arb_Replace are also called directly with the suite.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "ArbDelegate.hpp"
#include "ArbString.hpp"
#include "sim_handle_fixture.hpp"

namespace {

class ArbDelegate : public SimHandleTest {
protected:
    // Builds a zeroed extra block that carries just the selector and an id, so each test sets only
    // the union member its selector reads.
    PF_ArbParamsExtra extra(PF_FunctionSelector which, A_short id = 999) {
        PF_ArbParamsExtra e{};
        e.which_function = which;
        e.id = id;
        return e;
    }
    PF_Err generic(PF_ArbParamsExtra& e) { return Arb_Handler(in_data(), &e); }
    // Gives n bytes counting up from 1, so a shifted or cut-short copy shows up as a mismatch;
    // run(5) is 1, 2, 3, 4, 5.
    static std::vector<uint8_t> run(size_t n) {
        std::vector<uint8_t> v(n);
        std::iota(v.begin(), v.end(), uint8_t{1});
        return v;
    }
};

// A null extra block and an id the dispatcher does not route both return no error and create
// nothing, so the output handle stays null.
TEST_F(ArbDelegate, DispatchIgnoresMissingExtraAndUnknownIds) {
    EXPECT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, nullptr), PF_Err_NONE);
    PF_Handle out = nullptr;
    PF_ArbParamsExtra e = extra(PF_Arbitrary_NEW_FUNC, 12);
    e.u.new_func_params.arbPH = &out;
    EXPECT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(handles().live(), 0u);
}

// The light-name id with its refcon goes to a different creator, which makes 64 zero bytes instead
// of the generic single zero.
TEST_F(ArbDelegate, LightNameTextGoesToItsOwnHandler) {
    PF_Handle out = nullptr;
    PF_ArbParamsExtra e = extra(PF_Arbitrary_NEW_FUNC, kLightNameArbDiskId);
    e.u.new_func_params.refcon = reinterpret_cast<void*>(kLightNameRefcon);
    e.u.new_func_params.arbPH = &out;
    ASSERT_EQ(HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e), PF_Err_NONE);
    EXPECT_EQ(bytes_of(out), std::vector<uint8_t>(64, 0));
    suite()->host_dispose_handle(out);
}

// A new value is one zero byte. A null output pointer is accepted without error and allocates
// nothing.
TEST_F(ArbDelegate, NewMakesOneZeroByte) {
    PF_Handle out = nullptr;
    PF_ArbParamsExtra e = extra(PF_Arbitrary_NEW_FUNC);
    e.u.new_func_params.arbPH = &out;
    ASSERT_EQ(generic(e), PF_Err_NONE);
    EXPECT_EQ(bytes_of(out), std::vector<uint8_t>{0});
    suite()->host_dispose_handle(out);
    e.u.new_func_params.arbPH = nullptr;
    EXPECT_EQ(generic(e), PF_Err_NONE);
    EXPECT_EQ(handles().live(), 0u);
}

// With the handle suite withheld, the generic handler returns internal damage before touching the
// output pointer.
TEST_F(ArbDelegate, MissingHandleSuiteIsReportedAndNothingIsDone) {
    sim::Suites::instance().withhold(kPFHandleSuite);
    PF_Handle out = nullptr;
    PF_ArbParamsExtra e = extra(PF_Arbitrary_NEW_FUNC);
    e.u.new_func_params.arbPH = &out;
    EXPECT_EQ(generic(e), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(out, nullptr);
}

// Disposal has to free a handle even when the host left it locked, and is_live confirms that it
// did.
TEST_F(ArbDelegate, DisposeFreesTheValue) {
    PF_Handle h = make(run(5));
    suite()->host_lock_handle(h);  // hosts may hand over a locked value
    PF_ArbParamsExtra e = extra(PF_Arbitrary_DISPOSE_FUNC);
    e.u.dispose_func_params.arbH = h;
    EXPECT_EQ(generic(e), PF_Err_NONE);
    EXPECT_FALSE(handles().is_live(h));
}

// The copy is built apart from dst. Only once the new handle is filled is dst swapped over and the
// old value freed.
TEST_F(ArbDelegate, CopyReplacesTheDestinationOnlyOnceTheCopyExists) {
    PF_Handle src = make(run(29));
    PF_Handle old_dst = make(run(3));
    PF_Handle dst = old_dst;
    PF_ArbParamsExtra e = extra(PF_Arbitrary_COPY_FUNC);
    e.u.copy_func_params = {nullptr, src, &dst};

    // A failed allocation reports out of memory and leaves dst and its three bytes untouched.
    handles().fail_new();
    EXPECT_EQ(generic(e), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(dst, old_dst);
    EXPECT_EQ(bytes_of(dst), run(3));

    // When the fresh copy cannot be locked it has to be disposed, so only src and old_dst remain.
    handles().fail_lock(1, 1);  // the source locks, the fresh copy does not
    EXPECT_EQ(generic(e), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(dst, old_dst);
    EXPECT_EQ(handles().live(), 2u) << "a half-made copy was left behind";

    // With no failures injected, dst becomes a distinct 29-byte handle and the old one is gone.
    ASSERT_EQ(generic(e), PF_Err_NONE);
    EXPECT_NE(dst, src);
    EXPECT_EQ(bytes_of(dst), run(29));
    EXPECT_FALSE(handles().is_live(old_dst));
    suite()->host_dispose_handle(src);
    suite()->host_dispose_handle(dst);
}

// A missing destination pointer or a missing source handle is reported as out of memory, and the
// destination stays null.
TEST_F(ArbDelegate, CopyRefusesMissingArguments) {
    PF_Handle src = make(run(4));
    PF_ArbParamsExtra e = extra(PF_Arbitrary_COPY_FUNC);
    e.u.copy_func_params = {nullptr, src, nullptr};
    EXPECT_EQ(generic(e), PF_Err_OUT_OF_MEMORY);
    PF_Handle dst = nullptr;
    e.u.copy_func_params = {nullptr, nullptr, &dst};
    EXPECT_EQ(generic(e), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(dst, nullptr);
    suite()->host_dispose_handle(src);
}

// The flat size is the raw handle size, 29 here. A null size pointer is internal damage.
TEST_F(ArbDelegate, FlatSizeIsTheHandleSize) {
    PF_Handle h = make(run(29));
    A_u_long size = 0;
    PF_ArbParamsExtra e = extra(PF_Arbitrary_FLAT_SIZE_FUNC);
    e.u.flat_size_func_params = {nullptr, h, &size};
    EXPECT_EQ(generic(e), PF_Err_NONE);
    EXPECT_EQ(size, 29u);
    e.u.flat_size_func_params = {nullptr, h, nullptr};
    EXPECT_EQ(generic(e), PF_Err_INTERNAL_STRUCT_DAMAGED);
    suite()->host_dispose_handle(h);
}

// A buffer size other than the exact handle size is refused before anything is written, so the
// 0xEE fill survives. A null buffer is internal damage, while a null handle writes nothing and
// returns no error.
TEST_F(ArbDelegate, FlattenNeedsTheExactSize) {
    PF_Handle h = make(run(29));
    std::vector<uint8_t> buffer(29, 0xEE);
    PF_ArbParamsExtra e = extra(PF_Arbitrary_FLATTEN_FUNC);
    e.u.flatten_func_params = {nullptr, h, 28, buffer.data()};
    EXPECT_EQ(generic(e), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(buffer, std::vector<uint8_t>(29, 0xEE));
    e.u.flatten_func_params = {nullptr, h, 29, buffer.data()};
    EXPECT_EQ(generic(e), PF_Err_NONE);
    EXPECT_EQ(buffer, run(29));
    e.u.flatten_func_params = {nullptr, h, 29, nullptr};
    EXPECT_EQ(generic(e), PF_Err_INTERNAL_STRUCT_DAMAGED);
    e.u.flatten_func_params = {nullptr, nullptr, 29, buffer.data()};
    EXPECT_EQ(generic(e), PF_Err_NONE);
    suite()->host_dispose_handle(h);
}

// Sizes 0, 1, 5 and 77 each go in and come back unchanged, the empty value included.
TEST_F(ArbDelegate, UnflattenThenFlattenGivesTheSameBytes) {
    for (size_t n : {0u, 1u, 5u, 77u}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> flat = run(n);
        // reserve gives the empty vector storage, so data() is not null even for n = 0; null
        // source bytes are an error, as the failed-unflatten test shows.
        flat.reserve(1);  // an empty run still has a buffer
        PF_Handle h = nullptr;
        PF_ArbParamsExtra e = extra(PF_Arbitrary_UNFLATTEN_FUNC);
        e.u.unflatten_func_params = {nullptr, static_cast<A_u_long>(n), flat.data(), &h};
        ASSERT_EQ(generic(e), PF_Err_NONE);
        std::vector<uint8_t> back(n);
        back.reserve(1);
        PF_ArbParamsExtra f = extra(PF_Arbitrary_FLATTEN_FUNC);
        f.u.flatten_func_params = {nullptr, h, static_cast<A_u_long>(n), back.data()};
        ASSERT_EQ(generic(f), PF_Err_NONE);
        EXPECT_EQ(back, flat);
        suite()->host_dispose_handle(h);
    }
}

// If the new handle cannot be locked, the result is out of memory, the output stays null and the
// handle is freed. Null source bytes are internal damage.
TEST_F(ArbDelegate, FailedUnflattenStoresNothing) {
    const std::vector<uint8_t> flat = run(10);
    PF_Handle h = nullptr;
    PF_ArbParamsExtra e = extra(PF_Arbitrary_UNFLATTEN_FUNC);
    e.u.unflatten_func_params = {nullptr, 10, flat.data(), &h};
    handles().fail_lock();
    EXPECT_EQ(generic(e), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(handles().live(), 0u);
    e.u.unflatten_func_params = {nullptr, 10, nullptr, &h};
    EXPECT_EQ(generic(e), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

// Two values are equal only when they have the same size and the same bytes. One flipped bit in
// the last byte, one extra byte or a null second handle each give not equal.
TEST_F(ArbDelegate, CompareBySizeAndBytes) {
    PF_Handle a = make(run(8));
    PF_Handle same = make(run(8));
    std::vector<uint8_t> other_bytes = run(8);
    other_bytes[7] ^= 1;
    PF_Handle other = make(other_bytes);
    PF_Handle longer = make(run(9));
    struct Case {
        PF_Handle b;
        PF_ArbCompareResult expected;
    };
    for (const Case& c : {Case{same, PF_ArbCompare_EQUAL}, Case{other, PF_ArbCompare_NOT_EQUAL},
                          Case{longer, PF_ArbCompare_NOT_EQUAL}, Case{nullptr, PF_ArbCompare_NOT_EQUAL}}) {
        PF_ArbCompareResult result = -1;
        PF_ArbParamsExtra e = extra(PF_Arbitrary_COMPARE_FUNC);
        e.u.compare_func_params = {nullptr, a, c.b, &result};
        if (c.b == longer) handles().fail_lock(2);  // different sizes: no bytes are read
        EXPECT_EQ(generic(e), PF_Err_NONE);
        EXPECT_EQ(result, c.expected);
        handles().fail_lock(0);
    }
    for (PF_Handle h : {a, same, other, longer}) suite()->host_dispose_handle(h);
}

// Interpolation, print, scan and the unknown selector 42 are all accepted as no-ops that allocate
// nothing.
TEST_F(ArbDelegate, TextAndInterpolationSelectorsDoNothing) {
    for (PF_FunctionSelector which :
         {PF_FunctionSelector{PF_Arbitrary_INTERP_FUNC}, PF_FunctionSelector{PF_Arbitrary_PRINT_SIZE_FUNC}, PF_FunctionSelector{PF_Arbitrary_PRINT_FUNC}, PF_FunctionSelector{PF_Arbitrary_SCAN_FUNC}, PF_FunctionSelector{42}}) {
        PF_ArbParamsExtra e = extra(which);
        EXPECT_EQ(generic(e), PF_Err_NONE) << which;
    }
    EXPECT_EQ(handles().live(), 0u);
}

// Arb_Default copies the 24 source bytes and appends a zero, making 25. Arb_Dispose then frees the
// handle and nulls the caller's pointer, and it refuses a null pointer to a handle.
TEST_F(ArbDelegate, DefaultMakesZeroClosedHandle) {
    const std::vector<uint8_t> source = run(24);
    PF_Handle h = nullptr;
    ASSERT_EQ(Arb_Default(suite(), &h, source.data(), 24), PF_Err_NONE);
    std::vector<uint8_t> expected = source;
    expected.push_back(0);
    EXPECT_EQ(bytes_of(h), expected);
    ASSERT_EQ(Arb_Dispose(suite(), &h), PF_Err_NONE);
    EXPECT_EQ(h, nullptr) << "a disposed value must not stay reachable";
    EXPECT_EQ(Arb_Dispose(suite(), nullptr), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

// When locking fails, Arb_Default reports out of memory, keeps the output null and frees the
// handle it made.
TEST_F(ArbDelegate, DefaultThatCannotLockStoresNothing) {
    PF_Handle h = nullptr;
    handles().fail_lock();
    EXPECT_EQ(Arb_Default(suite(), &h, nullptr, 4), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(handles().live(), 0u);
}

// Arb_Replace stores fresh in the value first and only then frees the old handle.
TEST_F(ArbDelegate, ReplaceDisposesOfTheOldValueAfterStoringTheNew) {
    PF_Handle old_value = make(run(3));
    PF_Handle value = old_value;
    PF_Handle fresh = make(run(4));
    Arb_Replace(suite(), &value, fresh);
    EXPECT_EQ(value, fresh);
    EXPECT_FALSE(handles().is_live(old_value));
    Arb_Dispose(suite(), &value);
}

}  // namespace
