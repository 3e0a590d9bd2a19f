// Feeds arbitrary bytes, as a damaged or hostile project file would hold them, to the
// unflatten callbacks, the readers and the keyframe interpolation of the width graph and
// the gradient, to the light-name text's unflatten, print, scan, copy and prompt script, and
// as clipboard text to the palette parser, through the simulated host's handles. Any read past a handle, any
// handle misuse (double dispose, use after dispose), a handle left locked or leaked, or
// a round trip that changes the bytes, aborts the run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ArbDelegate.hpp"
#include "ArbGradient.hpp"
#include "ArbGraph.hpp"
#include "ArbString.hpp"
#include "ArbStringUI.hpp"
#include "GradientButtons.hpp"
#include "sim_handles.hpp"
#include "sim_suites.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "arb_values_fuzz: %s\n", what);
    for (const std::string& f : sim::Handles::instance().faults()) std::fprintf(stderr, "  fault: %s\n", f.c_str());
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

const PF_HandleSuite1* suite() { return sim::Handles::instance().suite(); }

PF_Handle make_raw(const std::vector<uint8_t>& bytes) {
    PF_Handle h = nullptr;
    if (Arb_MakeFromBytes(suite(), bytes.data(), bytes.size(), &h) != PF_Err_NONE) return nullptr;
    return h;
}

struct Input {
    uint8_t mode = 0;
    double t = 0.0;
    int index = 0;
    std::vector<uint8_t> a, b;
};

Input split(const uint8_t* data, size_t size) {
    Input in;
    if (size < 4) {
        in.a.assign(data, data + size);
        return in;
    }
    in.mode = data[0];
    // A few fractions outside 0..1 and not numbers at all, as a broken host could send.
    const double odd_t[] = {NAN, INFINITY, -INFINITY, -1.0, 2.0};
    in.t = data[1] < 251 ? data[1] / 250.0 : odd_t[data[1] - 251];
    in.index = static_cast<int8_t>(data[2]);
    const size_t rest = size - 4;
    const size_t cut = rest == 0 ? 0 : (static_cast<size_t>(data[3]) * rest) / 255;
    in.a.assign(data + 4, data + 4 + cut);
    in.b.assign(data + 4 + cut, data + size);
    return in;
}

void exercise_graph(PF_InData* in_data, const Input& in) {
    PF_Handle raw_a = make_raw(in.a);
    PF_Handle raw_b = make_raw(in.b);

    // Readers on bytes that were never checked.
    std::vector<ArbGraphPt> points = CreateGraphStdVecFromArb(suite(), raw_a);
    check(points.size() <= in.a.size() / sizeof(ArbGraphPt), "graph reader returned more points than the bytes hold");
    CreateReadOnlyGraphStdVecFromArb(suite(), raw_a);
    CreateVertexStdVecFromArb(suite(), raw_b);
    Get_Vertex_At_Position(static_cast<uint32_t>(points.size()), points.data(), in.t);
    CheckForInvalidVertexValuesVector(points);
    ApplyConstraints(points);

    PF_Handle mid = nullptr;
    Arb_Graph_Interpolate(suite(), in.t, &raw_a, &raw_b, &mid);
    if (mid) Arb_Dispose(suite(), &mid);

    // Unflatten through the host callback; what it accepts must flatten back unchanged.
    PF_ArbParamsExtra e{};
    e.id = kGraphArbDiskId;
    e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    PF_Handle value = nullptr;
    e.u.unflatten_func_params = {nullptr, static_cast<A_u_long>(in.a.size()), in.a.data(), &value};
    const uint8_t dummy = 0;
    if (in.a.empty()) e.u.unflatten_func_params.flat_dataPV = &dummy;
    const PF_Err err = HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e);
    check(err == PF_Err_NONE || value == nullptr, "failed unflatten left a value");
    if (value) {
        std::vector<uint8_t> flat(in.a.size() + 1);
        e.which_function = PF_Arbitrary_FLATTEN_FUNC;
        e.u.flatten_func_params = {nullptr, value, static_cast<A_u_long>(in.a.size()), flat.data()};
        if (HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e) == PF_Err_NONE) {
            check(std::memcmp(flat.data(), in.a.data(), in.a.size()) == 0, "graph round trip changed the bytes");
        }
        std::vector<ArbGraphPt> stored = CreateGraphStdVecFromArb(suite(), value);
        PF_Handle rewritten = nullptr;
        if (!stored.empty() &&
            Set_Arb_Graph(suite(), &rewritten, static_cast<uint32_t>(stored.size()), stored.data()) == PF_Err_NONE) {
            check(suite()->host_get_handle_size(rewritten) == stored.size() * sizeof(ArbGraphPt) + 9,
                  "rewritten graph has the wrong size");
            Arb_Dispose(suite(), &rewritten);
        }
        e.which_function = PF_Arbitrary_INTERP_FUNC;
        e.u.interp_func_params = {nullptr, value, raw_b, in.t, &mid};
        HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e);
        if (mid) Arb_Dispose(suite(), &mid);
        Arb_Dispose(suite(), &value);
    }
    if (raw_a) Arb_Dispose(suite(), &raw_a);
    if (raw_b) Arb_Dispose(suite(), &raw_b);
}

void exercise_gradient(PF_InData* in_data, const Input& in) {
    PF_Handle raw_a = make_raw(in.a);
    PF_Handle raw_b = make_raw(in.b);

    std::vector<ArbGradientPt> stops = CreateGradientStdVecFromArb(suite(), raw_a);
    check(stops.size() <= in.a.size() / sizeof(ArbGradientPt), "gradient reader returned more stops than the bytes hold");
    for (const ArbGradientPt& s : stops) check(std::isfinite(s.position), "gradient reader kept a non-finite position");
    Get_Gradient_Color_At_Position(static_cast<uint32_t>(stops.size()), stops.data(), in.t, in.mode & 1);
    const PF_Err opacity = Set_Opacity_Gradient_Pt(suite(), raw_a, in.index, 0.5f);
    check(opacity != PF_Err_NONE || (in.index >= 0 && static_cast<size_t>(in.index) < stops.size()),
          "opacity written at an index outside the stops");

    PF_Handle mid = nullptr;
    PF_ArbParamsExtra e{};
    e.id = kGradientArbDiskId;
    e.which_function = PF_Arbitrary_INTERP_FUNC;
    e.u.interp_func_params = {nullptr, raw_a, raw_b, in.t, &mid};
    HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e);
    if (mid) {
        check(suite()->host_get_handle_size(mid) >= sizeof(ArbGradientPt) + 5, "interpolation stored an empty gradient");
        Arb_Dispose(suite(), &mid);
    }

    // Copy, compare and dispose through the generic callbacks.
    if (raw_a) {
        PF_Handle copy = nullptr;
        e.which_function = PF_Arbitrary_COPY_FUNC;
        e.u.copy_func_params = {nullptr, raw_a, &copy};
        if (HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e) == PF_Err_NONE) {
            PF_ArbCompareResult same = -1;
            e.which_function = PF_Arbitrary_COMPARE_FUNC;
            e.u.compare_func_params = {nullptr, raw_a, copy, &same};
            if (HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e) == PF_Err_NONE)
                check(same == PF_ArbCompare_EQUAL, "a copy does not compare equal");
            e.which_function = PF_Arbitrary_DISPOSE_FUNC;
            e.u.dispose_func_params = {nullptr, copy};
            HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e);
        }
    }
    if (raw_a) Arb_Dispose(suite(), &raw_a);
    if (raw_b) Arb_Dispose(suite(), &raw_b);
}

// A clipboard text as a palette: whatever it holds, the stops lie in the gradient with
// channels of a colour, and there are no more of them than color elements.
void exercise_palette(const Input& in) {
    const std::string_view text(reinterpret_cast<const char*>(in.a.data()), in.a.size());
    std::vector<ArbGradientPt> stops;
    const bool ok = ParseAdobeColorXML(text, stops);
    check(ok == !stops.empty(), "palette result and stops disagree");
    size_t elements = 0;
    for (size_t at = text.find("<color"); at != std::string_view::npos; at = text.find("<color", at + 1)) ++elements;
    check(stops.size() <= elements, "more stops than color elements");
    for (const ArbGradientPt& s : stops) {
        check(s.position >= 0.0 && s.position <= 1.0, "palette stop outside the gradient");
        for (float c : {s.red, s.green, s.blue}) check(c >= 0.0f && c <= 1.0f, "palette channel outside 0..1");
        check(s.alpha == 1.0f, "palette stop not opaque");
    }
    const std::string message = NoPaletteMessage(text);
    check(message.size() <= 300, "paste warning not cut");
}

// A text value is 64 bytes: its text, then zeros to the end.
bool well_formed_text(PF_Handle value) {
    if (suite()->host_get_handle_size(value) != kArbStringSize) return false;
    const auto* bytes = static_cast<const uint8_t*>(suite()->host_lock_handle(value));
    bool ended = false, ok = bytes != nullptr;
    for (uint64_t i = 0; ok && i < kArbStringSize; ++i) {
        if (ended && bytes[i] != 0) ok = false;
        if (bytes[i] == 0) ended = true;
    }
    suite()->host_unlock_handle(value);
    return ok && ended;
}

void* text_marker() { return reinterpret_cast<void*>(kLightNameRefcon); }

void exercise_text(PF_InData* in_data, const Input& in) {
    PF_ArbParamsExtra e{};
    e.id = kLightNameArbDiskId;

    // Stored bytes of any length, as a project file holds them.
    PF_Handle value = nullptr;
    e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    const uint8_t dummy = 0;
    e.u.unflatten_func_params = {nullptr, static_cast<A_u_long>(in.a.size()), in.a.empty() ? &dummy : in.a.data(),
                                 &value};
    const PF_Err unflattened = HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e);
    check(unflattened == PF_Err_NONE || value == nullptr, "failed text unflatten left a value");
    check(value == nullptr || in.a.size() == kArbStringSize, "text unflattened from a foreign size");
    if (value) check(well_formed_text(value), "unflattened text is not terminated");

    // Print whatever a handle holds (a foreign size too), then scan the printed form back.
    PF_Handle raw = make_raw(in.a);
    if (raw) {
        char printed[kArbStringPrintSize + 1];
        printed[kArbStringPrintSize] = 'Z';
        e.which_function = PF_Arbitrary_PRINT_FUNC;
        e.u.print_func_params = {text_marker(), 0, raw, kArbStringPrintSize, printed};
        if (HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e) == PF_Err_NONE) {
            check(printed[kArbStringPrintSize] == 'Z', "print wrote past its buffer");
            check(std::memchr(printed, 0, kArbStringPrintSize) != nullptr, "printed text is not terminated");
            PF_Handle scanned = nullptr;
            e.which_function = PF_Arbitrary_SCAN_FUNC;
            e.u.scan_func_params = {text_marker(), printed, static_cast<A_u_long>(std::strlen(printed)), &scanned};
            if (HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e) == PF_Err_NONE && scanned) {
                check(well_formed_text(scanned), "scanned text is not terminated");
                const auto* text = static_cast<const char*>(suite()->host_lock_handle(scanned));
                if (text) {
                    // The printed form of the scanned value is the form it was scanned from.
                    check(arb_string_print(std::string_view(text, kArbStringSize)) == printed,
                          "print and scan do not round-trip");
                }
                suite()->host_unlock_handle(scanned);
            }
            if (scanned) suite()->host_dispose_handle(scanned);
        }
        // Copy from a value of any size.
        PF_Handle copy = nullptr;
        e.which_function = PF_Arbitrary_COPY_FUNC;
        e.u.copy_func_params = {text_marker(), raw, &copy};
        if (HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e) == PF_Err_NONE && copy) {
            check(well_formed_text(copy), "copied text is not terminated");
            suite()->host_dispose_handle(copy);
        }
        suite()->host_dispose_handle(raw);
    }

    // Any bytes as a text form.
    PF_Handle scanned = nullptr;
    e.which_function = PF_Arbitrary_SCAN_FUNC;
    e.u.scan_func_params = {text_marker(), reinterpret_cast<const char*>(in.b.data()),
                            static_cast<A_u_long>(in.b.size()), &scanned};
    if (HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e) == PF_Err_NONE && scanned)
        check(well_formed_text(scanned), "text scanned from any bytes is not terminated");
    if (scanned) suite()->host_dispose_handle(scanned);
    if (value) {
        // The prompt's script, built from a stored text, stays one call with two plain strings.
        std::string text;
        if (const auto* bytes = static_cast<const char*>(suite()->host_lock_handle(value))) {
            text.assign(bytes, strnlen(bytes, kArbStringMaxLength));
            suite()->host_unlock_handle(value);
        }
        const std::string script = PromptScript("Enter light name prefix", text);
        for (char c : script) check(c >= 0x20 && c < 0x7F, "script holds a byte outside printable ASCII");
        check(script.rfind("prompt(\"", 0) == 0 && script.size() >= 3 &&
                  script.compare(script.size() - 3, 3, "\");") == 0,
              "script is not one prompt call");
        suite()->host_dispose_handle(value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Handles& handles = sim::Handles::instance();
    handles.reset();
    const Input in = split(data, size);
    // Some runs make one host allocation or lock fail somewhere along the way.
    if (in.mode & 0x80) handles.fail_new(1, (in.mode >> 1) & 7);
    if (in.mode & 0x40) handles.fail_lock(1, (in.mode >> 4) & 3);

    PF_InData in_data{};
    in_data.pica_basicP = sim::Suites::instance().basic();
    PF_UtilCallbacks utils{};
    handles.install(utils);
    in_data.utils = &utils;
    try {
        exercise_graph(&in_data, in);
        exercise_gradient(&in_data, in);
        exercise_palette(in);
        exercise_text(&in_data, in);
    } catch (int) {
        fail("a suite went missing");
    }
    check(handles.faults().empty(), "handle misuse");
    check(handles.locked() == 0, "a handle was left locked");
    check(handles.live() == 0, "a handle was leaked");
    check(sim::Suites::instance().outstanding() == 0, "a suite was not released");
    return 0;
}
