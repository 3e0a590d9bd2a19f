// Feeds arbitrary bytes, as a damaged or hostile project file would hold them, to the
// unflatten callbacks, the readers and the keyframe interpolation of the width graph and
// the gradient, through the simulated host's handles. Any read past a handle, any
// handle misuse (double dispose, use after dispose), a handle left locked or leaked, or
// a round trip that changes the bytes, aborts the run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ArbDelegate.hpp"
#include "ArbGradient.hpp"
#include "ArbGraph.hpp"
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
    try {
        exercise_graph(&in_data, in);
        exercise_gradient(&in_data, in);
    } catch (int) {
        fail("a suite went missing");
    }
    check(handles.faults().empty(), "handle misuse");
    check(handles.locked() == 0, "a handle was left locked");
    check(handles.live() == 0, "a handle was leaked");
    check(sim::Suites::instance().outstanding() == 0, "a suite was not released");
    return 0;
}
