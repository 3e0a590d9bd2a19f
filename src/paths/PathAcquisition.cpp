/*
 * Gathers the paths a frame draws from the host: 2D paths from a shape layer's contents, a text
 * layer's outlines or the layer's masks, chosen by layer type, and 3D paths traced through the
 * position keyframes of the comp's lights. get_paths picks between them, lifting 2D paths to z = 0
 * for the sphere pen when light paths are off and mixing light vertices into the frame's cache key
 * when they are on. Host objects are released on failure as on success, keep_first holds the
 * earliest error, and each count the host gives passes check_host_count before it sizes a vector
 * or bounds a loop.
 */
#include "PathAcquisition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "HostCounts.hpp"
#include "LayerName.hpp"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Keeps the first error: a later one counts only when nothing failed before.
void keep_first(PF_Err& err, PF_Err later) {
    if (!err) err = later;
}

double downsample(const PF_InData* in_data) {
    // Only the horizontal factor is used, for both axes; a num/den of 1/2 halves every coordinate.
    return static_cast<double>(in_data->downsample_x.num) / static_cast<double>(in_data->downsample_x.den);
}

// A host vertex and a path vertex hold the same six coordinates.
static_assert(sizeof(renderer::PathVertex2) == sizeof(PF_PathVertex));

// Reads the vertices of a checked-out mask or text outline: vertices 0 .. s for s segments
// (a closed path repeats its first vertex last), tangents as absolute points.
PF_Err read_path_outline(AEGP_SuiteHandler& suites, PF_ProgPtr effect_ref, PF_PathOutlinePtr outline,
                         renderer::PF_Path& path) {
    const PF_PathDataSuite1* data = suites.PathDataSuite1();
    A_long segments = 0;
    PF_Err err = data->PF_PathNumSegments(effect_ref, outline, &segments);
    // The vertex count s + 1 is formed in 64 bits, so it is the count checked and it cannot
    // overflow A_long.
    if (!err) err = check_host_count(int64_t{segments} + 1);
    if (err) return err;
    path.vertices.resize(static_cast<size_t>(segments) + 1);
    PF_Boolean open = 0;
    err = data->PF_PathIsOpen(effect_ref, outline, &open);
    // An error from the open query still stores the flag, and the vertex loop then does not run.
    path.open = open != 0;
    for (A_long j = 0; !err && j <= segments; ++j) {
        PF_PathVertex v{};
        err = data->PF_PathVertexInfo(effect_ref, outline, j, &v);
        path.vertices[static_cast<size_t>(j)] = {{v.x, v.y}, {v.tan_in_x, v.tan_in_y}, {v.tan_out_x, v.tan_out_y}};
    }
    return err;
}

// One mask by id; a mask the host cannot check out yields no path.
PF_Err read_mask(PF_InData* in_data, AEGP_SuiteHandler& suites, A_Time time, PF_PathID id,
                 std::vector<renderer::PF_Path>& paths) {
    const PF_PathQuerySuite1* query = suites.PathQuerySuite1();
    PF_PathOutlinePtr outline = nullptr;
    // The outline is checked out at the effect's time, with its time step and scale.
    PF_Err err = query->PF_CheckoutPath(in_data->effect_ref, id, time.value, in_data->time_step, time.scale, &outline);
    // No error but a null outline adds nothing, so such a mask yields no path.
    if (!err && outline) {
        paths.emplace_back();
        err = read_path_outline(suites, in_data->effect_ref, outline, paths.back());
    }
    // Checked in, flagged as not changed, whenever an outline came back, even if reading it
    // failed.
    if (outline) keep_first(err, query->PF_CheckinPath(in_data->effect_ref, id, false, outline));
    return err;
}

PF_Err read_masks(PF_InData* in_data, AEGP_SuiteHandler& suites, A_Time time, std::optional<PF_PathID> mask_path_id,
                  std::vector<renderer::PF_Path>& paths) {
    // A chosen mask id reads just that mask; otherwise every mask of the effect is read in index
    // order.
    if (mask_path_id) return read_mask(in_data, suites, time, *mask_path_id, paths);
    const PF_PathQuerySuite1* query = suites.PathQuerySuite1();
    A_long n = 0;
    PF_Err err = query->PF_NumPaths(in_data->effect_ref, &n);
    if (!err) err = check_host_count(n);
    // Each index is turned into the mask's id before checkout; the first failure ends the loop.
    for (A_long i = 0; !err && i < n; ++i) {
        PF_PathID id = 0;
        err = query->PF_PathInfo(in_data->effect_ref, i, &id);
        if (!err) err = read_mask(in_data, suites, time, id, paths);
    }
    return err;
}

PF_Err read_text_outlines(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_LayerH layer, A_Time time,
                          std::vector<renderer::PF_Path>& paths) {
    const AEGP_TextLayerSuite1* text = suites.TextLayerSuite1();
    AEGP_TextOutlinesH outlines = nullptr;
    PF_Err err = text->AEGP_GetNewTextOutlines(layer, &time, &outlines);
    if (!err && outlines) {
        A_long n = 0;
        err = text->AEGP_GetNumTextOutlines(outlines, &n);
        if (!err) err = check_host_count(n);
        if (!err) {
            // All n slots are appended at once after the existing paths; a failure leaves the
            // later slots as empty paths.
            const size_t first = paths.size();
            paths.resize(first + static_cast<size_t>(n));
            const double ds = downsample(in_data);
            for (A_long i = 0; !err && i < n; ++i) {
                PF_PathOutlinePtr outline = nullptr;
                err = text->AEGP_GetIndexedTextOutline(outlines, i, &outline);
                renderer::PF_Path& path = paths[first + static_cast<size_t>(i)];
                if (!err) err = read_path_outline(suites, in_data->effect_ref, outline, path);
                // Text outlines are scaled by the downsampling factor here; read_mask leaves mask
                // coordinates as the host gives them.
                for (renderer::PathVertex2& v : path.vertices) {
                    v.point *= ds;
                    v.in *= ds;
                    v.out *= ds;
                }
            }
        }
    }
    // The outlines object is disposed whenever the host returned one, after any error.
    if (outlines) keep_first(err, text->AEGP_DisposeTextOutlines(outlines));
    return err;
}

PF_Err read_shape_layer(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_LayerH layer,
                        A_Time time, std::vector<renderer::PF_Path>& paths, PathExtractionWarnings* warnings) {
    // Every suite is acquired before any stream is made, so a missing one cannot leave
    // streams behind that nothing disposes of.
    const AEGP_DynamicStreamSuite5* dyn = suites.DynamicStreamSuite5();
    const AEGP_StreamSuite7* streams = suites.StreamSuite7();
    suites.LayerSuite13();
    AEGP_StreamRefH layer_stream = nullptr, contents = nullptr;
    PF_Err err = dyn->AEGP_GetNewStreamRefForLayer(plugin_id, layer, &layer_stream);
    // The layer's root contents group is found by match name under the layer's own stream.
    if (!err) err = dyn->AEGP_GetNewStreamRefByMatchname(plugin_id, layer_stream, "ADBE Root Vectors Group", &contents);
    A_Time comp_time{0, 1};
    A_Matrix4 l{};
    // The layer-to-world transform is taken at the layer time mapped to comp time.
    if (!err) err = suites.LayerSuite13()->AEGP_ConvertLayerToCompTime(layer, &time, &comp_time);
    if (!err) err = suites.LayerSuite13()->AEGP_GetLayerToWorldXform(layer, &comp_time, &l);
    if (!err) {
        // Contents to the comp's 2D coordinates at the current downsampling; z and the
        // perspective column of the layer's matrix are not used.
        const double ds = downsample(in_data);
        // The host matrix is in row-vector form, so its rows 0 and 1 become glm columns 0 and 1
        // and its translation row 3 becomes column 2; ds scales all of them, translation included.
        const glm::dmat3 m0(ds * l.mat[0][0], ds * l.mat[0][1], 0.0,   // column 0
                            ds * l.mat[1][0], ds * l.mat[1][1], 0.0,   // column 1
                            ds * l.mat[3][0], ds * l.mat[3][1], 1.0);  // column 2
        err = get_shape_group_contents(suites, plugin_id, contents, time, m0, paths, warnings);
        // The whole vector, including any paths it already held, is reversed, so the last item
        // read comes first.
        std::reverse(paths.begin(), paths.end());
    }
    // Both streams are disposed whenever they exist, the inner one first.
    if (contents) keep_first(err, streams->AEGP_DisposeStream(contents));
    if (layer_stream) keep_first(err, streams->AEGP_DisposeStream(layer_stream));
    return err;
}

// Reads a property of `parent` by match name at layer time t; its value and stream are
// given back at once. `fetch_type` asks for the stream type as the group walk does.
PF_Err read_property(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH parent, const char* name,
                     A_Time t, bool fetch_type, AEGP_StreamVal2& value) {
    const AEGP_StreamSuite7* streams = suites.StreamSuite7();
    AEGP_StreamRefH stream = nullptr;
    // The property's stream lives only for this call; its value is copied into value before both
    // are disposed.
    PF_Err err = suites.DynamicStreamSuite5()->AEGP_GetNewStreamRefByMatchname(plugin_id, parent, name, &stream);
    if (!err && fetch_type) {
        AEGP_StreamType type = AEGP_StreamType_NO_DATA;
        err = streams->AEGP_GetStreamType(stream, &type);
    }
    AEGP_StreamValue2 v{};
    bool got = false;
    if (!err) {
        err = streams->AEGP_GetNewStreamValue(plugin_id, stream, AEGP_LTimeMode_LayerTime, &t, false, &v);
        got = !err;
    }
    if (got) {
        // Only the value union is kept; the host value is disposed right after the copy.
        value = v.val;
        keep_first(err, streams->AEGP_DisposeStreamValue(&v));
    }
    if (stream) keep_first(err, streams->AEGP_DisposeStream(stream));
    return err;
}

glm::dvec2 map_point(const glm::dmat3& m, double x, double y) {
    // The point is mapped as (x, y, 1), so the matrix's third column translates it.
    const glm::dvec3 p = m * glm::dvec3(x, y, 1.0);
    return {p.x, p.y};
}

void reverse_path(std::vector<renderer::PathVertex2>& vertices) {
    // Reversing the order swaps each vertex's roles, since what led into it now leads out, so in
    // and out trade places.
    std::reverse(vertices.begin(), vertices.end());
    for (renderer::PathVertex2& v : vertices) std::swap(v.in, v.out);
}

// A Bezier path item: its direction and its outline, mapped by the group matrix.
PF_Err read_shape_path(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH item, A_Time t,
                       const glm::dmat3& m, std::vector<renderer::PF_Path>& paths) {
    const AEGP_StreamSuite7* streams = suites.StreamSuite7();
    const AEGP_MaskOutlineSuite5* outlines = suites.MaskOutlineSuite5();
    suites.DynamicStreamSuite5();
    // The slot is added before any read, so a failure leaves an open, empty placeholder in paths
    // while the error goes back to the walk.
    paths.emplace_back();
    AEGP_StreamVal2 direction{};
    PF_Err err = read_property(suites, plugin_id, item, "ADBE Vector Shape Direction", t, false, direction);

    AEGP_StreamRefH shape_stream = nullptr;
    AEGP_StreamValue2 shape{};
    bool got_shape = false;
    if (!err) err = suites.DynamicStreamSuite5()->AEGP_GetNewStreamRefByMatchname(plugin_id, item, "ADBE Vector Shape",
                                                                                  &shape_stream);
    if (!err) {
        // The shape is read at layer time as a mask outline value.
        err = streams->AEGP_GetNewStreamValue(plugin_id, shape_stream, AEGP_LTimeMode_LayerTime, &t, false, &shape);
        got_shape = !err;
    }
    renderer::PF_Path& path = paths.back();
    if (err) {
        path.open = true;  // the placeholder of a path that could not be read
    } else {
        A_Boolean open = 0;
        A_long segments = 0;
        err = outlines->AEGP_IsMaskOutlineOpen(shape.val.mask, &open);
        path.open = open != 0;
        if (!err) err = outlines->AEGP_GetMaskOutlineNumSegments(shape.val.mask, &segments);
        // Checked as the vertex count s + 1, formed in 64 bits.
        if (!err) err = check_host_count(int64_t{segments} + 1);
        if (!err) path.vertices.resize(static_cast<size_t>(segments) + 1);
        for (A_long j = 0; !err && j <= segments; ++j) {
            AEGP_MaskVertex v{};
            err = outlines->AEGP_GetMaskOutlineVertexInfo(shape.val.mask, j, &v);
            // Shape tangents are offsets from their vertex, so each is added to the point before
            // the group matrix maps it.
            path.vertices[static_cast<size_t>(j)] = {map_point(m, v.x, v.y),
                                                     map_point(m, v.x + v.tan_in_x, v.y + v.tan_in_y),
                                                     map_point(m, v.x + v.tan_out_x, v.y + v.tan_out_y)};
        }
        // Direction 3 is a reversed path.
        if (!err && direction.one_d == 3.0) reverse_path(path.vertices);
    }
    // The shape value and its stream are given back whenever they were made, even after a failed
    // read.
    if (got_shape) keep_first(err, streams->AEGP_DisposeStreamValue(&shape));
    if (shape_stream) keep_first(err, streams->AEGP_DisposeStream(shape_stream));
    return err;
}

PF_Err walk_group(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH group, A_Time t,
                  const glm::dmat3& m, std::vector<renderer::PF_Path>& paths, PathExtractionWarnings* warnings,
                  int depth);

// A group item: its transform, then its contents with the group's matrix.
PF_Err read_shape_group(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH item, A_Time t,
                        const glm::dmat3& m, std::vector<renderer::PF_Path>& paths, PathExtractionWarnings* warnings,
                        int depth) {
    const AEGP_DynamicStreamSuite5* dyn = suites.DynamicStreamSuite5();
    const AEGP_StreamSuite7* streams = suites.StreamSuite7();
    AEGP_StreamRefH transform = nullptr;
    // The group's transform properties are read one by one from its transform group; the first
    // failure skips the rest.
    PF_Err err = dyn->AEGP_GetNewStreamRefByMatchname(plugin_id, item, "ADBE Vector Transform Group", &transform);
    AEGP_StreamVal2 anchor{}, position{}, scale{}, skew{}, skew_axis{}, rotation{};
    if (!err) err = read_property(suites, plugin_id, transform, "ADBE Vector Anchor", t, true, anchor);
    if (!err) err = read_property(suites, plugin_id, transform, "ADBE Vector Position", t, true, position);
    if (!err) err = read_property(suites, plugin_id, transform, "ADBE Vector Scale", t, true, scale);
    if (!err) err = read_property(suites, plugin_id, transform, "ADBE Vector Skew", t, true, skew);
    if (!err) err = read_property(suites, plugin_id, transform, "ADBE Vector Skew Axis", t, true, skew_axis);
    if (!err) err = read_property(suites, plugin_id, transform, "ADBE Vector Rotation", t, true, rotation);
    // The transform stream is disposed before the error is checked, so a failed read still gives
    // it back.
    if (transform) keep_first(err, streams->AEGP_DisposeStream(transform));
    if (err) return err;

    // Scale arrives in percent and angles in degrees; they become factors and radians, and the
    // group matrix is applied inside the parent's m.
    const glm::dmat3 group_matrix =
        m * shape_group_matrix({anchor.two_d.x, anchor.two_d.y}, {position.two_d.x, position.two_d.y},
                               glm::dvec2(scale.two_d.x, scale.two_d.y) / 100.0, skew.one_d * kRadiansPerDegree,
                               skew_axis.one_d * kRadiansPerDegree, rotation.one_d * kRadiansPerDegree);
    AEGP_StreamRefH contents = nullptr;
    err = dyn->AEGP_GetNewStreamRefByMatchname(plugin_id, item, "ADBE Vectors Group", &contents);
    // The group's contents are walked one level deeper under the combined matrix.
    if (!err) err = walk_group(suites, plugin_id, contents, t, group_matrix, paths, warnings, depth + 1);
    if (contents) keep_first(err, streams->AEGP_DisposeStream(contents));
    return err;
}

PF_Err walk_group(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH group, A_Time t,
                  const glm::dmat3& m, std::vector<renderer::PF_Path>& paths, PathExtractionWarnings* warnings,
                  int depth) {
    // Nesting past kMaxShapeGroupDepth is refused as damaged, which bounds the recursion through
    // read_shape_group.
    if (depth > kMaxShapeGroupDepth) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const AEGP_DynamicStreamSuite5* dyn = suites.DynamicStreamSuite5();
    const AEGP_StreamSuite7* streams = suites.StreamSuite7();
    A_long k = 0;
    PF_Err err = dyn->AEGP_GetNumStreamsInGroup(group, &k);
    if (!err) err = check_host_count(k);
    for (A_long i = 0; !err && i < k; ++i) {
        AEGP_StreamRefH item = nullptr;
        err = dyn->AEGP_GetNewStreamRefByIndex(plugin_id, group, i, &item);
        AEGP_DynStreamFlags flags = 0;
        if (!err) err = dyn->AEGP_GetDynamicStreamFlags(item, &flags);
        char name[AEGP_MAX_STREAM_MATCH_NAME_SIZE] = {};
        // Items with the eyeball off are skipped without their name being read.
        const bool on = !err && (flags & AEGP_DynStreamFlag_ACTIVE_EYEBALL);
        if (on) err = dyn->AEGP_GetMatchName(item, name);
        // The last byte is forced to zero so strcmp stops within the buffer whatever the host
        // wrote.
        name[AEGP_MAX_STREAM_MATCH_NAME_SIZE - 1] = '\0';
        if (on && !err) {
            // Only Bezier path items and groups produce paths; rectangles, ellipses and stars only
            // raise the parametric_shape warning, and any other match name is ignored.
            if (std::strcmp(name, "ADBE Vector Shape - Group") == 0) {
                err = read_shape_path(suites, plugin_id, item, t, m, paths);
            } else if (std::strcmp(name, "ADBE Vector Shape - Rect") == 0 ||
                       std::strcmp(name, "ADBE Vector Shape - Ellipse") == 0 ||
                       std::strcmp(name, "ADBE Vector Shape - Star") == 0) {
                if (warnings) warnings->parametric_shape = true;
            } else if (std::strcmp(name, "ADBE Vector Group") == 0) {
                err = read_shape_group(suites, plugin_id, item, t, m, paths, warnings, depth);
            }
        }
        // Each item stream is disposed whatever happened with it, and the first error ends the
        // loop.
        if (item) keep_first(err, streams->AEGP_DisposeStream(item));
    }
    return err;
}

void write_line(const std::string& line) {
    // One write per line keeps lines whole when several frames filter lights at once.
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed after each line so none waits in stdout's buffer.
    std::fflush(stdout);
}

// The layer's name as UTF-8 through a memory handle of UTF-16 text.
// Maps (x, y, z, 1) by the host's row-vector matrix, without the perspective column.
glm::dvec3 map_row(const A_Matrix4& w, const glm::dvec3& p) {
    glm::dvec3 r;
    // Component c is x·w[0][c] + y·w[1][c] + z·w[2][c] + w[3][c]; with the identity matrix, (1, 2,
    // 3) maps to itself.
    for (int c = 0; c < 3; ++c) r[c] = p.x * w.mat[0][c] + p.y * w.mat[1][c] + p.z * w.mat[2][c] + w.mat[3][c];
    return r;
}

glm::dvec3 point3(const A_FloatPoint3& p) { return {p.x, p.y, p.z}; }

// Keyframe times of all followers of a separated position, sorted, duplicates dropped.
PF_Err follower_times(AEGP_SuiteHandler& suites, const std::vector<AEGP_StreamRefH>& followers,
                      std::vector<A_Time>& times) {
    const AEGP_KeyframeSuite4* keys = suites.KeyframeSuite4();
    PF_Err err = PF_Err_NONE;
    for (AEGP_StreamRefH f : followers) {
        A_long n = 0;
        // Keyframe times of every follower are pooled in comp time; an error stops further reads,
        // but the pool is still sorted.
        if (!err) err = keys->AEGP_GetStreamNumKFs(f, &n);
        if (!err) err = check_host_count(n);
        for (A_long k = 0; !err && k < n; ++k) {
            A_Time t{0, 1};
            err = keys->AEGP_GetKeyframeTime(f, k, AEGP_LTimeMode_CompTime, &t);
            if (!err) times.push_back(t);
        }
    }
    // Times are compared as fractions, so 1/2 and 2/4 are equal and unique keeps only the first of
    // them.
    std::stable_sort(times.begin(), times.end(), ae_time_less);
    times.erase(std::unique(times.begin(), times.end(),
                            [](A_Time a, A_Time b) { return !ae_time_less(a, b) && !ae_time_less(b, a); }),
                times.end());
    return err;
}

PF_Err separated_position_path(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH position,
                               const A_Matrix4& w, std::vector<renderer::PathVertex3>& vertices) {
    const AEGP_StreamSuite9* streams = suites.StreamSuite9();
    A_short dims = 0;
    PF_Err err = suites.KeyframeSuite4()->AEGP_GetStreamValueDimensionality(position, &dims);
    // A dimensionality outside the host range stops before any follower is taken.
    if (!err) err = check_host_count(dims);
    std::vector<AEGP_StreamRefH> followers;
    // At most three followers are taken, one per axis.
    for (A_short i = 0; !err && i < std::min<A_short>(dims, 3); ++i) {
        AEGP_StreamRefH f = nullptr;
        err = suites.DynamicStreamSuite5()->AEGP_GetSeparationFollower(position, i, &f);
        // A follower is kept for disposal whenever the host returned one, even with an error.
        if (f) followers.push_back(f);
    }
    std::vector<A_Time> times;
    if (!err) err = follower_times(suites, followers, times);
    // One vertex per pooled time: each follower's one-dimensional value at that comp time fills
    // its axis, and an axis with no follower stays 0.
    for (size_t k = 0; !err && k < times.size(); ++k) {
        double xyz[3] = {0.0, 0.0, 0.0};
        for (size_t i = 0; !err && i < followers.size(); ++i) {
            AEGP_StreamValue2 v{};
            err = streams->AEGP_GetNewStreamValue(plugin_id, followers[i], AEGP_LTimeMode_CompTime, &times[k], false, &v);
            if (!err) {
                xyz[i] = v.val.one_d;
                keep_first(err, streams->AEGP_DisposeStreamValue(&v));
            }
        }
        if (!err) {
            const glm::dvec3 p = map_row(w, {xyz[0], xyz[1], xyz[2]});
            // A separated position carries no spatial tangents here, so both handles sit on the
            // point.
            vertices.push_back({p, p, p});
        }
    }
    // Every follower is disposed, after success or failure.
    for (AEGP_StreamRefH f : followers) keep_first(err, streams->AEGP_DisposeStream(f));
    return err;
}

PF_Err keyframed_position_path(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH position,
                               const A_Matrix4& w, std::vector<renderer::PathVertex3>& vertices) {
    const AEGP_KeyframeSuite4* keys = suites.KeyframeSuite4();
    const AEGP_StreamSuite9* streams = suites.StreamSuite9();
    A_long n = 0;
    PF_Err err = keys->AEGP_GetStreamNumKFs(position, &n);
    if (!err) err = check_host_count(n);
    for (A_long k = 0; !err && k < n; ++k) {
        AEGP_StreamValue2 value{}, in{}, out{};
        // Value and tangents are separate host values; each is disposed only if it was obtained.
        err = keys->AEGP_GetNewKeyframeValue(plugin_id, position, k, &value);
        const bool got_value = !err;
        bool got_tangents = false;
        if (!err) {
            err = keys->AEGP_GetNewKeyframeSpatialTangents(plugin_id, position, k, &in, &out);
            got_tangents = !err;
        }
        if (!err) {
            const glm::dvec3 p = point3(value.val.three_d);
            // Tangents are offsets from the keyframe value and are added before the parent matrix
            // maps them.
            vertices.push_back({map_row(w, p), map_row(w, p + point3(in.val.three_d)),
                                map_row(w, p + point3(out.val.three_d))});
        }
        if (got_value) keep_first(err, streams->AEGP_DisposeStreamValue(&value));
        if (got_tangents) {
            keep_first(err, streams->AEGP_DisposeStreamValue(&in));
            keep_first(err, streams->AEGP_DisposeStreamValue(&out));
        }
    }
    return err;
}

}  // namespace

bool ae_time_less(A_Time a, A_Time b) {
    // Compares value/scale fractions by cross-multiplying in 64 bits, with no division: 1/2 < 2/3
    // because 1·3 < 2·2. The order matches the fractions' order when both scales are positive.
    return int64_t{a.value} * int64_t{b.scale} < int64_t{b.value} * int64_t{a.scale};
}

glm::dmat3 shape_group_matrix(glm::dvec2 anchor, glm::dvec2 position, glm::dvec2 scale, double skew,
                              double skew_axis, double rotation) {
    // glm matrices are built column by column.
    const glm::dmat3 to_position(1, 0, 0, 0, 1, 0, position.x, position.y, 1);
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    const glm::dmat3 rotate(cr, sr, 0, -sr, cr, 0, 0, 0, 1);
    // Skew along the axis: K = [[1 − t·s·c, −t·c²], [t·s², 1 + t·s·c]].
    const double t = std::tan(skew), s = std::sin(skew_axis), c = std::cos(skew_axis);
    const glm::dmat3 shear(1 - t * s * c, t * s * s, 0, -t * c * c, 1 + t * s * c, 0, 0, 0, 1);
    const glm::dmat3 scaling(scale.x, 0, 0, 0, scale.y, 0, 0, 0, 1);
    const glm::dmat3 from_anchor(1, 0, 0, 0, 1, 0, -anchor.x, -anchor.y, 1);
    // Applied right to left: a point is moved by minus the anchor, then scaled, sheared, rotated
    // and moved to position; an anchor of (10, 0) with position (50, 50) lands on (50, 50)
    // whatever the scale and angles.
    return to_position * rotate * shear * scaling * from_anchor;
}

PF_Err get_shape_group_contents(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH group,
                                A_Time time, const glm::dmat3& matrix, std::vector<renderer::PF_Path>& paths,
                                PathExtractionWarnings* warnings) {
    // The public entry starts the walk at depth 0.
    return walk_group(suites, plugin_id, group, time, matrix, paths, warnings, 0);
}

PF_Err get_paths_2d(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, A_Time time,
                    std::optional<PF_PathID> mask_path_id, std::vector<renderer::PF_Path>& paths,
                    PathExtractionWarnings* warnings) {
    AEGP_LayerH layer = nullptr;
    PF_Err err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    AEGP_ObjectType type = AEGP_ObjectType_NONE;
    // The effect layer's type picks the source: shape contents, text outlines, or masks for every
    // other type.
    if (!err) err = suites.LayerSuite11()->AEGP_GetLayerObjectType(layer, &type);
    if (err) return err;
    switch (type) {
    case AEGP_ObjectType_VECTOR:
        return read_shape_layer(in_data, suites, plugin_id, layer, time, paths, warnings);
    case AEGP_ObjectType_TEXT:
        return read_text_outlines(in_data, suites, layer, time, paths);
    default:
        return read_masks(in_data, suites, time, mask_path_id, paths);
    }
}

PF_Err get_position_keyframe_path(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_LayerH light,
                                  A_Time comp_time, std::vector<renderer::PathVertex3>& vertices) {
    const AEGP_LayerSuite14* layers = suites.LayerSuite14();
    // The parent's transform at the frame's time serves every keyframe.
    A_Matrix4 w{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    AEGP_LayerH parent = nullptr;
    PF_Err err = layers->AEGP_GetLayerParent(light, &parent);
    // Without a parent, w stays the identity and keyframes keep their own coordinates.
    if (!err && parent) err = layers->AEGP_GetLayerToWorldXform(parent, &comp_time, &w);
    AEGP_StreamRefH position = nullptr;
    if (!err) err = suites.StreamSuite9()->AEGP_GetNewLayerStream(plugin_id, light, AEGP_LayerStream_POSITION, &position);
    A_Boolean separated = 0;
    // Separated dimensions are read through their followers; otherwise the position's own
    // keyframes and spatial tangents are used.
    if (!err) err = suites.DynamicStreamSuite5()->AEGP_AreDimensionsSeparated(position, &separated);
    if (!err) {
        err = separated ? separated_position_path(suites, plugin_id, position, w, vertices)
                        : keyframed_position_path(suites, plugin_id, position, w, vertices);
    }
    if (position) keep_first(err, suites.StreamSuite9()->AEGP_DisposeStream(position));
    return err;
}

PF_Err get_light_motion_paths(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id,
                              A_Time comp_time, const std::string& prefix, std::vector<renderer::Path3>& paths) {
    const AEGP_LayerSuite14* layers = suites.LayerSuite14();
    AEGP_LayerH effect_layer = nullptr;
    AEGP_CompH comp = nullptr;
    A_long n = 0;
    PF_Err err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &effect_layer);
    if (!err) err = layers->AEGP_GetLayerParentComp(effect_layer, &comp);
    if (!err) err = layers->AEGP_GetCompNumLayers(comp, &n);
    if (!err) err = check_host_count(n);
    if (err) return err;
    // A continue taken with err set leaves through the loop's condition, so any failing query ends
    // the walk and its error is returned.
    for (A_long i = 0; !err && i < n; ++i) {
        AEGP_LayerH layer = nullptr;
        AEGP_ObjectType type = AEGP_ObjectType_NONE;
        A_Boolean active = 0, on = 0;
        err = layers->AEGP_GetCompLayerByIndex(comp, i, &layer);
        if (!err) err = layers->AEGP_GetLayerObjectType(layer, &type);
        if (err || type != AEGP_ObjectType_LIGHT) continue;
        err = layers->AEGP_IsVideoActive(layer, AEGP_LTimeMode_CompTime, &comp_time, &active);
        if (!err && active) err = layers->AEGP_IsLayerVideoReallyOn(layer, &on);
        // Only lights active at the comp time and really switched on are kept.
        if (err || !active || !on) continue;
        if (!prefix.empty()) {
            std::string name;
            err = read_layer_name(suites, plugin_id, layer, name);
            if (err) continue;
            // The name must start with the prefix: compare looks at its first prefix.size()
            // characters and the size test rejects a shorter name, so "Key" matches "Key Light"
            // but not "Ke".
            const bool match = name.compare(0, prefix.size(), prefix) == 0 && name.size() >= prefix.size();
            // Every prefix test is logged to stdout, and a skipped light is logged a second time.
            write_line("[LightPrefixFilter] layer=\"" + name + "\" prefix=\"" + prefix + "\" match=" +
                       (match ? "1" : "0") + "\n");
            if (!match) {
                write_line("[LightPrefixFilter] skipping light \"" + name + "\" (prefix \"" + prefix +
                           "\" not matched)\n");
                continue;
            }
        }
        // Each light kept adds an open 3D path, filled from its position keyframes.
        paths.push_back(renderer::Path3{{}, true});
        err = get_position_keyframe_path(suites, plugin_id, layer, comp_time, paths.back().vertices);
    }
    return err;
}

PF_Err get_paths(PF_InData* in_data, PF_PreRenderExtra* extra, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id,
                 A_Time time, std::optional<PF_PathID> mask_path_id, bool sphere_pen, bool light_paths,
                 const std::string& light_name_prefix, std::vector<renderer::PF_Path>& paths_2d,
                 std::vector<renderer::Path3>& paths_3d, PathExtractionWarnings* warnings) {
    // Without the sphere pen only 2D paths are produced, and paths_3d is left untouched.
    if (!sphere_pen) return get_paths_2d(in_data, suites, plugin_id, time, mask_path_id, paths_2d, warnings);

    A_Time comp_time{0, 1};
    // The effect time is mapped to comp time, which the light reads use.
    PF_Err err = suites.PFInterfaceSuite1()->AEGP_ConvertEffectToCompTime(in_data->effect_ref, time.value, time.scale,
                                                                         &comp_time);
    if (light_paths) {
        if (!err) err = get_light_motion_paths(in_data, suites, plugin_id, comp_time, light_name_prefix, paths_3d);
        // The frame's cache key follows the light paths: their vertex bytes, not `open`.
        static_assert(sizeof(renderer::PathVertex3) == 72);
        for (const renderer::Path3& path : paths_3d) {
            // Empty paths and a missing callback add nothing to the key; every other path mixes in
            // vertices.size() × 72 bytes.
            if (path.vertices.empty() || !extra || !extra->cb || !extra->cb->GuidMixInPtr) continue;
            const PF_Err mixed = extra->cb->GuidMixInPtr(
                in_data->effect_ref, static_cast<A_u_long>(path.vertices.size() * sizeof(renderer::PathVertex3)),
                path.vertices.data());
            keep_first(err, mixed);
        }
        // With light paths on, no 2D path is read.
        return err;
    }

    std::vector<renderer::PF_Path> flat;
    if (!err) err = get_paths_2d(in_data, suites, plugin_id, time, mask_path_id, flat, warnings);
    // Otherwise the 2D paths are lifted to 3D at z = 0 with open kept; paths_3d is resized to the
    // 2D set, so it ends with exactly as many paths as were read.
    paths_3d.resize(flat.size());
    for (size_t i = 0; i < flat.size(); ++i) {
        paths_3d[i].open = flat[i].open;
        paths_3d[i].vertices.resize(flat[i].vertices.size());
        for (size_t j = 0; j < flat[i].vertices.size(); ++j) {
            const renderer::PathVertex2& v = flat[i].vertices[j];
            paths_3d[i].vertices[j] = {{v.point, 0.0}, {v.in, 0.0}, {v.out, 0.0}};
        }
    }
    return err;
}
