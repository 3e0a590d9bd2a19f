/*
 * Tests the handler for a 64-byte text parameter by sending each arbitrary-parameter selector
 * through HandleArbitrary in a PF_ArbParamsExtra built by the test. The call helper sets the arb
 * id, print and scan wrap the two text selectors, and expect_well_formed checks the stored layout:
 * 64 bytes, a zero, then only zeros. The tables pair each stored text with its printed form, which
 * is the ArbString keyword and a quoted, backslash-escaped text, and check both directions against
 * arb_string_print and arb_string_scan. The remaining tests cover refcon checks, refused sizes,
 * failed allocation or locking, and that handles are unlocked and given back.
 */
#include "ArbString.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArbDelegate.hpp"
#include "sim_handle_fixture.hpp"

namespace {

// The handler is expected to act only when this value is the refcon, so the refusal tests pass
// nullptr instead.
void* marker() { return reinterpret_cast<void*>(kLightNameRefcon); }

// 64 bytes holding `text` and zeros.
std::vector<uint8_t> value_bytes(const std::string& text) {
    // Padding to the full 64 zeros gives exactly the layout of a stored value, so tests compare
    // whole vectors; every caller passes at most 63 bytes of text.
    std::vector<uint8_t> bytes(64, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

class ArbString : public SimHandleTest {
protected:
    // Every request goes out under the same arb id, and the other three HandleArbitrary arguments
    // are null.
    PF_Err call(PF_ArbParamsExtra& e) {
        e.id = kLightNameArbDiskId;
        return HandleArbitrary(in_data(), nullptr, nullptr, nullptr, &e);
    }

    std::string print(PF_Handle value, A_u_long size = 256, int32_t flags = 0, PF_Err* err_out = nullptr) {
        // The buffer, a sentinel after it and a terminator after that.
        std::vector<char> buffer(size + 2, 'Z');
        // Example for size 256: the vector holds 258 chars, index 256 is the sentinel and index
        // 257 ends the string, so the read below stops even if print writes no terminator.
        buffer[size + 1] = '\0';
        PF_ArbParamsExtra e{};
        e.which_function = PF_Arbitrary_PRINT_FUNC;
        e.u.print_func_params = {marker(), flags, value, size, buffer.data()};
        const PF_Err err = call(e);
        if (err_out) *err_out = err;
        // Only the sentinel is checked, so a write at index size or beyond is caught but a write
        // inside the buffer is never flagged.
        EXPECT_EQ(buffer[size], 'Z') << "print wrote past its buffer";
        // With size 0 nothing is written, so the read starts at the sentinel and gives "Z".
        return std::string(buffer.data());
    }

    PF_Handle scan(const std::string& text, PF_Err* err_out = nullptr) {
        PF_Handle value = nullptr;
        PF_ArbParamsExtra e{};
        e.which_function = PF_Arbitrary_SCAN_FUNC;
        // The length leaves out the terminator, so the handler must go by length; the
        // embedded-zero scan cases depend on this.
        e.u.scan_func_params = {marker(), text.data(), static_cast<A_u_long>(text.size()), &value};
        const PF_Err err = call(e);
        if (err_out) *err_out = err;
        return value;
    }

    // A stored value is always 64 bytes, terminated, with zeros after its text.
    static void expect_well_formed(const std::vector<uint8_t>& bytes) {
        // ASSERT in a void helper returns only from the helper, and the test goes on.
        ASSERT_EQ(bytes.size(), 64u);
        bool ended = false;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (ended) {
                EXPECT_EQ(bytes[i], 0) << "byte " << i << " after the end of the text";
            }
            if (bytes[i] == 0) ended = true;
        }
        EXPECT_TRUE(ended);
    }
};

// Control characters such as 0x01 and 0x7F, and bytes above 0x7F, print unchanged; only tab, CR,
// newline, quote and backslash are escaped. The longest form, 63 backslashes, is 11 + 126 + 1 =
// 138 chars and still fits in 256.
TEST_F(ArbString, PrintedFormTable) {
    struct Case {
        std::string text;
        std::string form;
    };
    const Case cases[] = {
        {"", "ArbString \"\""},
        {"Key", "ArbString \"Key\""},
        {"a\t\"b", "ArbString \"a\\t\\\"b\""},
        {"line\nfeed\rreturn", "ArbString \"line\\nfeed\\rreturn\""},
        {"back\\slash", "ArbString \"back\\\\slash\""},
        {"caf\xC3\xA9 \x01\x7F\xFF", "ArbString \"caf\xC3\xA9 \x01\x7F\xFF\""},  // bytes as they are
        {std::string(63, '\\'), "ArbString \"" + std::string(126, '\\') + "\""},
    };
    for (const Case& c : cases) {
        PF_Handle value = make(value_bytes(c.text));
        PF_Err err = -1;
        EXPECT_EQ(print(value, 256, 0, &err), c.form) << c.text;
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_EQ(arb_string_print(c.text), c.form);
        // Scanning the printed form must give back the exact 64 stored bytes, zeros included.
        PF_Handle back = scan(c.form, &err);
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_EQ(bytes_of(back), value_bytes(c.text)) << c.form;
        suite()->host_dispose_handle(back);
        suite()->host_dispose_handle(value);
    }
}

TEST_F(ArbString, ScannedTextTable) {
    struct Case {
        std::string form;
        std::string text;
    };
    // Forms that are refused still yield PF_Err_NONE and an empty but well-formed value, as the
    // last cases show.
    const Case cases[] = {
        {"ArbString \"x\"", "x"},
        {" \t\n\v\f\rArbString \t \"x\"", "x"},
        {"ArbString\"x\"", "x"},
        {"ArbString \"x", "x"},                      // no closing quote: up to the end
        {"ArbString \"a\\qb\"", "aqb"},                // any other escaped byte stands for itself
        {"ArbString \"a\\", "a\\"},                     // a backslash as the last byte stays
        {"ArbString \"a\\n\\r\\t\\\"\\\\\"", "a\n\r\t\"\\"},
        {"ArbString \"stop\" after", "stop"},
        {"ArbString \"" + std::string(80, 'k') + "\"", std::string(63, 'k')},
        {"arbstring \"x\"", ""},                        // the keyword is matched exactly
        {"ArbStrin", ""},
        {"ArbString x", ""},                             // no opening quote
        {"", ""},
        {std::string("ArbString \"a\0b\"", 15), "a"},  // a 0 ends the text
        {std::string("ArbString \"a\\\0b\"", 16), "a"},
    };
    for (const Case& c : cases) {
        PF_Err err = -1;
        PF_Handle value = scan(c.form, &err);
        EXPECT_EQ(err, PF_Err_NONE) << c.form;
        const std::vector<uint8_t> bytes = bytes_of(value);
        // Every scan result is checked for layout, including the truncated 80-char case, which
        // keeps 63 bytes and a terminator.
        expect_well_formed(bytes);
        EXPECT_EQ(bytes, value_bytes(c.text)) << c.form;
        EXPECT_EQ(arb_string_scan(c.form), c.text);
        suite()->host_dispose_handle(value);
    }
}

TEST_F(ArbString, ScanWithoutBufferKeepsTheEmptyValue) {
    PF_Handle value = nullptr;
    PF_ArbParamsExtra e{};
    e.which_function = PF_Arbitrary_SCAN_FUNC;
    // A null text pointer with a nonzero length must still produce the empty value, with no error.
    e.u.scan_func_params = {marker(), nullptr, 10, &value};
    EXPECT_EQ(call(e), PF_Err_NONE);
    EXPECT_EQ(bytes_of(value), value_bytes(""));
    suite()->host_dispose_handle(value);
}

TEST_F(ArbString, ShortOrFlaggedPrintBuffersGetTheEmptyString) {
    PF_Handle value = make(value_bytes("abc"));
    PF_Err err = -1;
    // 255 is one byte short of the 256 that PRINT_SIZE reports, so the handler writes only an
    // empty string; a nonzero flag does the same.
    EXPECT_EQ(print(value, 255, 0, &err), "");
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_EQ(print(value, 256, 1, &err), "");
    EXPECT_EQ(err, PF_Err_NONE);
    // Size 0 leaves even the first byte untouched, so the sentinel is what gets read.
    EXPECT_EQ(print(value, 0, 0, &err), "Z") << "nothing written for size 0";
    suite()->host_dispose_handle(value);
}

TEST_F(ArbString, PrintUnlocksOnEveryExit) {
    PF_Handle value = make(value_bytes("abc"));
    // These sizes cover too short, exact and larger buffers, each with both flag values.
    for (A_u_long size : {255u, 256u, 1000u}) {
        for (int32_t flags : {0, 1}) {
            print(value, size, flags);
            EXPECT_EQ(handles().lock_count(value), 0) << size << " " << flags;
        }
    }
    // A value that does not lock: 514, nothing left locked.
    handles().fail_lock(1);
    PF_Err err = 0;
    EXPECT_EQ(print(value, 256, 0, &err), "");
    EXPECT_EQ(err, PF_Err_UNRECOGNIZED_PARAM_TYPE);
    suite()->host_dispose_handle(value);
}

// The 3-byte value prints as three chars, and a 64-byte value with no zero prints only its first
// 63 bytes.
TEST_F(ArbString, PrintReadsNoFurtherThanTheValue) {
    // A value of a foreign size, as a damaged host could hand over: the text stops at its end.
    PF_Handle shorter = make({'a', 'b', 'c'});
    EXPECT_EQ(print(shorter), "ArbString \"abc\"");
    PF_Handle unterminated = make(std::vector<uint8_t>(64, 'q'));
    EXPECT_EQ(print(unterminated), "ArbString \"" + std::string(63, 'q') + "\"");
    suite()->host_dispose_handle(shorter);
    suite()->host_dispose_handle(unterminated);
}

TEST_F(ArbString, UnflattenAlwaysLeavesATerminatedValue) {
    struct Case {
        std::vector<uint8_t> flat;
        std::string text;
    };
    std::vector<uint8_t> garbage_after = value_bytes("ok");
    // Bytes after the terminator are nonzero here, so unflatten must clear them, not copy them.
    garbage_after[10] = 'x';
    garbage_after[63] = 'y';
    const Case cases[] = {
        {value_bytes("Key Light"), "Key Light"},
        {std::vector<uint8_t>(64, 'q'), std::string(63, 'q')},
        {garbage_after, "ok"},
        {std::vector<uint8_t>(64, 0), ""},
    };
    for (const Case& c : cases) {
        PF_Handle value = nullptr;
        PF_ArbParamsExtra e{};
        e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
        e.u.unflatten_func_params = {nullptr, 64, c.flat.data(), &value};
        ASSERT_EQ(call(e), PF_Err_NONE);
        const std::vector<uint8_t> bytes = bytes_of(value);
        expect_well_formed(bytes);
        EXPECT_EQ(bytes, value_bytes(c.text));
        // Flatten gives the same well-formed bytes back.
        std::vector<uint8_t> flat(64, 0xEE);
        e.which_function = PF_Arbitrary_FLATTEN_FUNC;
        e.u.flatten_func_params = {nullptr, value, 64, flat.data()};
        EXPECT_EQ(call(e), PF_Err_NONE);
        EXPECT_EQ(flat, bytes);
        suite()->host_dispose_handle(value);
    }
}

// Stored bytes of any other size are not a text value: unflatten says so instead of
// reporting success with no value made.
TEST_F(ArbString, OtherSizesAreRefusedOnUnflattenAndFlattenNothing) {
    // The same 65 'a' bytes serve as input to unflatten and as the flatten target, so any write
    // would show up in the compare on the flatten call.
    std::vector<uint8_t> flat(65, 'a');
    for (A_u_long size : {0u, 1u, 63u, 65u}) {
        PF_Handle value = nullptr;
        PF_ArbParamsExtra e{};
        e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
        e.u.unflatten_func_params = {nullptr, size, flat.data(), &value};
        EXPECT_EQ(call(e), PF_Err_INTERNAL_STRUCT_DAMAGED) << size;
        EXPECT_EQ(value, nullptr) << size;
    }
    PF_Handle none = nullptr;
    PF_ArbParamsExtra refused{};
    refused.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    // A null data pointer is refused even at the right size of 64.
    refused.u.unflatten_func_params = {nullptr, 64, nullptr, &none};
    EXPECT_EQ(call(refused), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(none, nullptr);
    // No handle is left alive after any of the refused calls.
    EXPECT_EQ(handles().live(), 0u);
    PF_Handle value = make(value_bytes("abc"));
    PF_ArbParamsExtra e{};
    e.which_function = PF_Arbitrary_FLATTEN_FUNC;
    // A 63-byte target is refused silently: PF_Err_NONE and no bytes written.
    e.u.flatten_func_params = {nullptr, value, 63, flat.data()};
    EXPECT_EQ(call(e), PF_Err_NONE);
    EXPECT_EQ(flat, std::vector<uint8_t>(65, 'a'));
    A_u_long size = 0;
    e.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
    e.u.flat_size_func_params = {nullptr, value, &size};
    EXPECT_EQ(call(e), PF_Err_NONE);
    EXPECT_EQ(size, 64u);
    suite()->host_dispose_handle(value);
}

// Copy must build a new handle holding the normalized text, not reuse the source, and dispose of
// the old destination.
TEST_F(ArbString, CopyMakesAWellFormedValueAndReplacesTheOldOne) {
    std::vector<uint8_t> damaged(64, 'z');
    damaged[5] = 0;  // text "zzzzz", then garbage
    PF_Handle source = make(damaged);
    PF_Handle destination = make(value_bytes("old"));
    PF_ArbParamsExtra e{};
    e.which_function = PF_Arbitrary_COPY_FUNC;
    e.u.copy_func_params = {marker(), source, &destination};
    ASSERT_EQ(call(e), PF_Err_NONE);
    EXPECT_EQ(bytes_of(destination), value_bytes("zzzzz"));
    EXPECT_NE(destination, source);
    // The two live handles are the source and the new destination, so the old "old" handle was
    // freed.
    EXPECT_EQ(handles().live(), 2u) << "the old destination was not given back";
    suite()->host_dispose_handle(source);
    suite()->host_dispose_handle(destination);
}

TEST_F(ArbString, RefconMismatchTable) {
    PF_Handle value = make(value_bytes("abc"));
    PF_Handle out = nullptr;
    A_u_long size = 0;
    char buffer[256];
    struct Case {
        PF_FunctionSelector which;
        PF_Err expected;
    };
    // Each selector is sent with a null refcon and must return the listed code; COPY returns 0 but
    // still makes nothing.
    for (const Case& c : {Case{PF_Arbitrary_NEW_FUNC, 512}, Case{PF_Arbitrary_DISPOSE_FUNC, 512},
                          Case{PF_Arbitrary_COPY_FUNC, 0}, Case{PF_Arbitrary_PRINT_SIZE_FUNC, 514},
                          Case{PF_Arbitrary_PRINT_FUNC, 514}, Case{PF_Arbitrary_SCAN_FUNC, 514}}) {
        PF_ArbParamsExtra e{};
        e.which_function = c.which;
        switch (c.which) {
            case PF_Arbitrary_NEW_FUNC: e.u.new_func_params = {nullptr, &out}; break;
            case PF_Arbitrary_DISPOSE_FUNC: e.u.dispose_func_params = {nullptr, value}; break;
            case PF_Arbitrary_COPY_FUNC: e.u.copy_func_params = {nullptr, value, &out}; break;
            case PF_Arbitrary_PRINT_SIZE_FUNC: e.u.print_size_func_params = {nullptr, value, &size}; break;
            case PF_Arbitrary_PRINT_FUNC: e.u.print_func_params = {nullptr, 0, value, 256, buffer}; break;
            default: e.u.scan_func_params = {nullptr, "ArbString \"a\"", 13, &out}; break;
        }
        EXPECT_EQ(call(e), c.expected) << c.which;
        // out and size start as null and 0 and must stay so, since no refused call may store a
        // result.
        EXPECT_EQ(out, nullptr) << c.which;
        EXPECT_EQ(size, 0u);
    }
    // Dispose with the wrong refcon must not free the value.
    EXPECT_TRUE(handles().is_live(value));
    PF_ArbParamsExtra e{};
    e.which_function = PF_Arbitrary_PRINT_SIZE_FUNC;
    e.u.print_size_func_params = {marker(), value, &size};
    EXPECT_EQ(call(e), PF_Err_NONE);
    // PRINT_SIZE reports 256 bytes, the same size that print needs in
    // ShortOrFlaggedPrintBuffersGetTheEmptyString.
    EXPECT_EQ(size, 256u);
    e.which_function = PF_Arbitrary_DISPOSE_FUNC;
    e.u.dispose_func_params = {marker(), value};
    EXPECT_EQ(call(e), PF_Err_NONE);
    EXPECT_FALSE(handles().is_live(value));
}

TEST_F(ArbString, NoInterpolationAndNoComparison) {
    PF_Handle a = make(value_bytes("a"));
    PF_Handle b = make(value_bytes("b"));
    PF_Handle mid = nullptr;
    // 42 is a sentinel: compare must not write a result.
    PF_ArbCompareResult result = 42;
    PF_ArbParamsExtra e{};
    e.which_function = PF_Arbitrary_INTERP_FUNC;
    e.u.interp_func_params = {marker(), a, b, 0.5, &mid};
    // Interpolation reports no error but makes no value, so mid stays null.
    EXPECT_EQ(call(e), PF_Err_NONE);
    EXPECT_EQ(mid, nullptr);
    e.which_function = PF_Arbitrary_COMPARE_FUNC;
    e.u.compare_func_params = {marker(), a, b, &result};
    EXPECT_EQ(call(e), PF_Err_NONE);
    EXPECT_EQ(result, 42);
    suite()->host_dispose_handle(a);
    suite()->host_dispose_handle(b);
}

TEST_F(ArbString, DefaultIsSixtyFourZerosAndFailuresStoreNothing) {
    PF_Handle value = nullptr;
    ASSERT_EQ(CreateDefaultArbString(in_data(), nullptr, &value), PF_Err_NONE);
    EXPECT_EQ(bytes_of(value), std::vector<uint8_t>(64, 0));
    suite()->host_dispose_handle(value);

    PF_Handle none = nullptr;
    // A failed allocation and a failed lock both give PF_Err_OUT_OF_MEMORY, and neither stores a
    // handle in none.
    handles().fail_new(1);
    EXPECT_EQ(CreateDefaultArbString(in_data(), nullptr, &none), PF_Err_OUT_OF_MEMORY);
    handles().fail_lock(1);
    EXPECT_EQ(CreateDefaultArbString(in_data(), nullptr, &none), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(none, nullptr);
    // After the lock fails, the handle that was already allocated must be disposed, so the count
    // of live handles returns to 0.
    EXPECT_EQ(handles().live(), 0u) << "a default that could not be locked was kept";
}

}  // namespace
