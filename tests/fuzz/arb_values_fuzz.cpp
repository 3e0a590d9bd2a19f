// Feeds arbitrary bytes, as a damaged or hostile project file would hold them, to the
// stored values of the three arbitrary-data parameters: every callback the host sends
// (new, dispose, copy, flat size, flatten, unflatten, interpolate, compare, print size,
// print, scan) with each parameter's disk id; the readers and the keyframe interpolation
// of the width graph and the gradient; the gradient as a frame draws it (clamped,
// finished, one per repeater copy, in the shader's form) and as the colour spaces sample
// it; the light-name text's print, scan, copy and prompt script; and clipboard text to the
// palette parser; all through the simulated host's handles. Any read past a handle, any
// handle misuse (double dispose, use after dispose), a handle left locked or leaked, a
// round trip that changes the bytes or a broken property of a value aborts the run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ArbDelegate.hpp"
#include "ArbGradient.hpp"
#include "ArbGraph.hpp"
#include "ArbString.hpp"
#include "ArbStringUI.hpp"
#include "ColorSpace.hpp"
#include "CopyGradients.hpp"
#include "GradientButtons.hpp"
#include "GradientFinish.hpp"
#include "GradientProcess.hpp"
#include "ParamTable.hpp"
#include "TiledCopyGradients.hpp"
#include "gpu_gradients.hpp"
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

// Reads small numbers from bytes; past the end every read gives 0.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    int16_t i16() { return static_cast<int16_t>(byte() << 8 | byte()); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// The disk ids of the three arbitrary-data parameters with the refcons their definitions carry.
struct ArbParam {
    A_short id;
    uint64_t refcon;
};
constexpr ArbParam kArbParams[] = {
    {kGraphArbDiskId, kGraphRefcon}, {kGradientArbDiskId, kGradientRefcon}, {kLightNameArbDiskId, kLightNameRefcon}};

PF_Err send(PF_InData* in_data, PF_ArbParamsExtra& e) { return HandleArbitrary(in_data, nullptr, nullptr, nullptr, &e); }

std::vector<uint8_t> bytes_of(PF_Handle h) {
    std::vector<uint8_t> bytes;
    if (const auto* p = static_cast<const uint8_t*>(suite()->host_lock_handle(h))) {
        bytes.assign(p, p + suite()->host_get_handle_size(h));
        suite()->host_unlock_handle(h);
    }
    return bytes;
}

// A value made by 'new' is read as holding nothing: no points, no stops, an empty text.
void check_new_value(const ArbParam& param, PF_Handle value) {
    const std::vector<uint8_t> bytes = bytes_of(value);
    if (param.id == kLightNameArbDiskId) {
        check(bytes == std::vector<uint8_t>(kArbStringSize, 0), "a new text is not 64 zero bytes");
    } else {
        check(bytes == std::vector<uint8_t>{0}, "a new value is not one zero byte");
        check(CreateGraphStdVecFromArb(suite(), value).empty() && CreateGradientStdVecFromArb(suite(), value).empty(),
              "a new value reads as holding something");
    }
}

// What flattening a value gives: its own bytes for the graph and the gradient (the graph's
// with the current version word, which unflatten insists on anyway), the text's 64 bytes
// with zeros after its end.
void check_flattened(const ArbParam& param, const Input& in, PF_Handle value, const std::vector<uint8_t>& flat) {
    if (param.id == kLightNameArbDiskId) {
        check(flat.size() == kArbStringSize && well_formed_text(value), "a flattened text is not 64 bytes");
        check(flat == bytes_of(value), "a text flattens to other bytes than it holds");
        const size_t length = strnlen(reinterpret_cast<const char*>(in.a.data()), kArbStringMaxLength);
        check(std::memcmp(flat.data(), in.a.data(), length) == 0, "a text flattens to another text");
    } else {
        check(flat == in.a, "unflatten then flatten changed the bytes");
    }
}

// Every callback the host sends on a value, in the order a project's life sends them: a new
// value, one restored from the stored bytes, its flat size and flattened form, a copy and
// the comparison with it, the value between two keys, its text form, and the disposal of
// each. Any of them may fail for a damaged value or a host that fails an allocation; none
// may report success without its result, and none but unflatten may fail without that.
void exercise_callbacks(PF_InData* in_data, const Input& in, const ArbParam& param) {
    const bool host_fails = (in.mode & 0xC0) != 0;
    // Some runs pass a refcon of another definition, which only the text's handler checks.
    void* const refcon = reinterpret_cast<void*>((in.mode & 0x20) ? param.refcon ^ 1 : param.refcon);
    void* const own = reinterpret_cast<void*>(param.refcon);
    PF_ArbParamsExtra e{};
    e.id = param.id;
    auto dispose = [&](PF_Handle h) {
        if (!h) return;
        e.which_function = PF_Arbitrary_DISPOSE_FUNC;
        e.u.dispose_func_params = {own, h};
        check(send(in_data, e) == PF_Err_NONE, "dispose failed");
    };

    PF_Handle fresh = nullptr;
    e.which_function = PF_Arbitrary_NEW_FUNC;
    e.u.new_func_params = {refcon, &fresh};
    const PF_Err made = send(in_data, e);
    check(made == PF_Err_NONE || fresh == nullptr, "a failed new left a value");
    check(made != PF_Err_NONE || fresh != nullptr, "new reported success with no value");
    if (fresh) check_new_value(param, fresh);

    PF_Handle value = nullptr;
    const uint8_t dummy = 0;
    e.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    e.u.unflatten_func_params = {refcon, static_cast<A_u_long>(in.a.size()), in.a.empty() ? &dummy : in.a.data(),
                                 &value};
    const PF_Err unflattened = send(in_data, e);
    check(unflattened == PF_Err_NONE || value == nullptr, "a failed unflatten left a value");
    check(unflattened != PF_Err_NONE || value != nullptr, "unflatten reported success with no value");

    if (value) {
        A_u_long size = 0;
        e.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
        e.u.flat_size_func_params = {refcon, value, &size};
        check(send(in_data, e) == PF_Err_NONE, "flat size failed");
        // A guard byte after the buffer catches a flatten that writes past it.
        std::vector<uint8_t> flat(size + 1, 0xA5);
        e.which_function = PF_Arbitrary_FLATTEN_FUNC;
        e.u.flatten_func_params = {refcon, value, size, flat.data()};
        const PF_Err flattened = send(in_data, e);
        check(flat[size] == 0xA5, "flatten wrote past its buffer");
        check(flattened == PF_Err_NONE || host_fails, "flatten failed");
        if (flattened == PF_Err_NONE) {
            flat.pop_back();
            check_flattened(param, in, value, flat);
        }
        // A buffer of another size gets nothing.
        std::vector<uint8_t> other(size + 1, 0x5A);
        e.u.flatten_func_params = {refcon, value, size + 1, other.data()};
        send(in_data, e);
        check(other == std::vector<uint8_t>(size + 1, 0x5A), "flatten wrote into a buffer of another size");

        PF_Handle copy = nullptr;
        e.which_function = PF_Arbitrary_COPY_FUNC;
        e.u.copy_func_params = {refcon, value, &copy};
        const PF_Err copied = send(in_data, e);
        check(copied == PF_Err_NONE || copy == nullptr, "a failed copy left a value");
        if (copy && param.id != kLightNameArbDiskId) {
            PF_ArbCompareResult same = -1;
            e.which_function = PF_Arbitrary_COMPARE_FUNC;
            e.u.compare_func_params = {refcon, value, copy, &same};
            check(send(in_data, e) != PF_Err_NONE || same == PF_ArbCompare_EQUAL, "a copy does not compare equal");
        }

        // Between the restored value and a new one, as between two keyframes.
        PF_Handle mid = nullptr;
        e.which_function = PF_Arbitrary_INTERP_FUNC;
        e.u.interp_func_params = {refcon, value, fresh ? fresh : value, in.t, &mid};
        const PF_Err interpolated = send(in_data, e);
        check(interpolated == PF_Err_NONE || host_fails, "interpolation failed");
        if (mid) {
            // The stored form as the writers make it: the byte count of whole records, the
            // records, a closing zero; never more records than the cap.
            const std::vector<uint8_t> stored = bytes_of(mid);
            const bool gradient = param.id == kGradientArbDiskId;
            const size_t header = gradient ? kGradientHeaderSize : kGraphHeaderSize;
            const uint64_t record = gradient ? kGradientStopSize : kGraphPointSize;
            const uint64_t cap = gradient ? kMaxGradientStops : kMaxGraphPoints;
            uint32_t count = 0;
            check(stored.size() >= header + 1, "an interpolated value is shorter than its header");
            std::memcpy(&count, stored.data() + header - 4, 4);
            check(stored.size() == header + count + 1 && count % record == 0 && stored.back() == 0,
                  "an interpolated value is not in its stored form");
            check(count / record <= cap, "an interpolated value holds more records than the cap");
        }

        A_u_long print_size = 0;
        e.which_function = PF_Arbitrary_PRINT_SIZE_FUNC;
        e.u.print_size_func_params = {refcon, value, &print_size};
        send(in_data, e);
        char printed[kArbStringPrintSize + 1] = {};
        printed[kArbStringPrintSize] = 'Z';
        e.which_function = PF_Arbitrary_PRINT_FUNC;
        e.u.print_func_params = {refcon, 0, value, kArbStringPrintSize, printed};
        send(in_data, e);
        check(printed[kArbStringPrintSize] == 'Z', "print wrote past its buffer");
        PF_Handle scanned = nullptr;
        e.which_function = PF_Arbitrary_SCAN_FUNC;
        e.u.scan_func_params = {refcon, printed, static_cast<A_u_long>(strnlen(printed, kArbStringPrintSize)),
                                &scanned};
        send(in_data, e);
        if (param.id != kLightNameArbDiskId) check(scanned == nullptr, "a value without a text form was scanned");

        dispose(scanned);
        dispose(mid);
        dispose(copy);
        dispose(value);
    }
    dispose(fresh);
}

// A finished gradient that is not empty runs from exactly 0 to exactly 1 in position order,
// with colours a frame can draw.
void check_finished(const std::vector<ArbGradientPt>& stops) {
    if (stops.empty()) return;
    check(stops.front().position == 0.0 && stops.back().position == 1.0, "a finished gradient does not span 0 to 1");
    for (size_t i = 0; i < stops.size(); ++i) {
        const ArbGradientPt& s = stops[i];
        check(s.position >= 0.0 && s.position <= 1.0, "a finished stop lies outside the gradient");
        check(i == 0 || stops[i - 1].position <= s.position, "finished stops out of order");
        for (float c : {s.alpha, s.red, s.green, s.blue}) check(std::isfinite(c), "a finished colour is not finite");
    }
}

// The copies as parts of one tiled list, as the render driver makes them where the gradient
// tiles so: every index the shader follows lies inside its buffer, and every copy reads, stop
// for stop, as its own list (`listed`) reads.
void check_tiled(const GradientPeriod& period, double master, const CopyGradientSettings& copies, bool cycled,
                 const renderer::GpuGradients& listed) {
    const TiledCopies tiled = tile_copy_gradients(period, master, copies, cycled, renderer::MAX_GRADIENT_STOPS);
    if (!tiled.tileable || tiled.stops > renderer::MAX_GRADIENT_STOPS) return;
    renderer::RenderInput input;
    input.tiled = tiled.gradients;
    check(renderer::gradient_stop_count(input) <= tiled.stops, "tiled gradients hold more stops than were counted");
    const renderer::GpuGradients gpu = renderer::build_gpu_gradients(input);
    check(gpu.records.size() == listed.records.size(), "not one tiled gradient per copy");
    for (size_t g = 0; g < gpu.records.size(); ++g) {
        const renderer::GradientRecord& o = gpu.records[g];
        check(o.head_end <= o.tail_start && o.tail_end <= gpu.stops.size(), "a tiled gradient's stops lie outside");
        if (o.run_begin < o.run_end) {
            const uint32_t last = o.run_end - 1;
            check(o.period_length > 0 && o.period_length <= gpu.positions.size() &&
                      o.tiles_start + last / o.period_length < gpu.positions.size() &&
                      o.colors_start + o.period_length <= gpu.colors.size() &&
                      uint32_t(o.exact_start + o.run_begin) < gpu.exact.size() &&
                      uint32_t(o.exact_start + last) < gpu.exact.size(),
                  "a tiled run lies outside its buffers");
        }
        const std::vector<renderer::ColorStop> a = renderer::stops_as_read(gpu, g);
        const std::vector<renderer::ColorStop> b = renderer::stops_as_read(listed, g);
        check(a.size() == b.size(), "a tiled copy holds another number of stops than its list");
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            check(a[i].t == b[i].t, "a tiled copy's stop lies elsewhere than its list's");
            check(std::memcmp(a[i].color, b[i].color, sizeof a[i].color) == 0,
                  "a tiled copy's stop has another colour than its list's");
        }
    }
}

// The stored gradient as a frame draws it, with settings taken from the second part of the
// input: sampled in every colour space, clamped, finished, one gradient per repeater copy,
// then in the form the shader reads. An empty gradient draws nothing: all its stops are
// transparent.
void exercise_gradient_render(const Input& in) {
    PF_Handle raw = make_raw(in.a);
    std::vector<ArbGradientPt> stops = CreateGradientStdVecFromArb(suite(), raw);
    if (raw) Arb_Dispose(suite(), &raw);
    const bool empty = stops.empty();
    for (int space = 0; space < 3; ++space) {
        Get_Gradient_Color_At_Position_CS(static_cast<unsigned>(stops.size()), stops.data(), in.t,
                                          static_cast<renderer::ColorSpace>(space));
    }
    clamp_gradient_colors(stops);

    Reader r(in.b);
    constexpr int32_t kModes[] = {kGradientRepeatNone, kGradientRepeatWrapCycles, kGradientRepeatMirror};
    constexpr float kGammas[] = {1.0f, 2.2f, 0.4545f, 1.8f};
    GradientSettings settings;
    settings.repeat_mode = kModes[r.byte() % 3];
    settings.cycle = r.i16() / 4096.0f;  // turns
    const uint8_t repeat = r.byte();
    // "Gradient Repeat" runs from 1 to 1000; mostly a few.
    settings.repeat = repeat < 240 ? 1.0f + repeat / 24.0f : 1000.0f * static_cast<float>(repeat - 239) / 16.0f;
    settings.color_space = static_cast<renderer::ColorSpace>(r.byte() % 3);
    settings.blending = r.byte() / 255.0f;
    settings.gamma = kGammas[r.byte() % std::size(kGammas)];
    settings.hue_shift = r.i16() / 64.0f;
    const bool cycled = r.byte() & 1;
    const GradientPeriod period = prepare_gradient(stops, settings);
    std::vector<ArbGradientPt> base;
    finish_prepared_gradient(period, base, nullptr);
    check_finished(base);
    const double master = r.byte() / 2.55;

    CopyGradientSettings copies;
    copies.copies = gradient_copy_count(1 + r.byte() % 6);
    copies.opacity_factor = r.byte() / 255.0;
    copies.hue_shift = static_cast<int8_t>(r.byte()) * 3.0f;
    copies.cycle = static_cast<int8_t>(r.byte()) * 7.0;
    const std::vector<std::vector<ArbGradientPt>> gradients = list_copy_gradients(period, master, copies, cycled);
    check(gradients.size() == static_cast<size_t>(copies.copies), "not one gradient per copy");
    for (const std::vector<ArbGradientPt>& g : gradients) check_finished(g);

    const renderer::GpuGradients gpu = renderer::build_gpu_gradients(gradients);
    check(gpu.records.size() == gradients.size(), "not one shader gradient per copy");
    for (const renderer::GradientRecord& o : gpu.records) {
        check(o.head_start + 2 <= o.head_end && o.head_end <= gpu.stops.size(),
              "a shader gradient has fewer than two stops");
        check(gpu.stops[o.head_start].t == 0.0f && gpu.stops[o.head_end - 1].t == 1.0f,
              "a shader gradient does not span 0 to 1");
        for (uint32_t i = o.head_start; i < o.head_end; ++i) {
            check(i == o.head_start || gpu.stops[i - 1].t <= gpu.stops[i].t, "shader stops out of order");
            if (empty) check(gpu.stops[i].color[3] == 0.0f, "an empty gradient is not transparent");
        }
    }
    check_tiled(period, master, copies, cycled, gpu);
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
        for (const ArbParam& param : kArbParams) exercise_callbacks(&in_data, in, param);
        exercise_gradient_render(in);
    } catch (int) {
        fail("a suite went missing");
    }
    check(handles.faults().empty(), "handle misuse");
    check(handles.locked() == 0, "a handle was left locked");
    check(handles.live() == 0, "a handle was leaked");
    check(sim::Suites::instance().outstanding() == 0, "a suite was not released");
    return 0;
}
