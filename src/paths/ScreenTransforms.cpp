/*
 * Builds the matrices that take sphere-pen path points to output pixels, and reads, through host
 * suites, the layer a layer parameter names. get_to_screen_xforms converts the effect time to comp
 * time and resolves the parent layer with get_param_layer. It then composes world_to_screen from
 * downsample, viewport, projection and the inverse camera matrix, and extends that into
 * layer_to_screen with the parent's layer-to-world, the inverse downsample and the anchor offset.
 * Each later host call runs only when no error is set yet; releases run regardless, and the first
 * error is the one kept.
 */
#include "ScreenTransforms.hpp"

#include <algorithm>
#include <cstring>

#include "ParamIndex.hpp"

namespace {

void keep_first(PF_Err& err, PF_Err later) {
    // A cleanup error is recorded only when nothing failed before, so the first failure is
    // returned.
    if (!err) err = later;
}

// glm takes matrices column by column; these read as the rows they are written in.
glm::dmat4 rows(const double (&r)[4][4]) {
    glm::dmat4 m;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) m[col][row] = r[row][col];
    return m;
}

}  // namespace

glm::dmat4 from_host_matrix(const A_Matrix4& m) {
    glm::dmat4 out;
    // Memory order is copied unchanged: the host's row-vector matrix, read as columns, is the
    // column-vector form of the same transform, and its translation m.mat[3] becomes column 3.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = m.mat[i][j];
    return out;
}

glm::dmat4 camera_projection(double d, double w, double h) {
    // Clip w equals camera-space z, so after the divide a point at depth d has x_ndc = 2x / w.
    return rows({{2 * d / w, 0, 0, 0}, {0, 2 * d / h, 0, 0}, {0, 0, 1, -0.002 * d}, {0, 0, 1, 0}});
}

glm::dmat4 camera_viewport(double w, double h) {
    // Applied before the divide, the translation is scaled by clip w, so after dividing, −1..1
    // still lands on 0..w.
    return rows({{w / 2, 0, 0, w / 2}, {0, h / 2, 0, h / 2}, {0, 0, 1, 0}, {0, 0, 0, 1}});
}

PF_Err get_param_layer(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, A_long param_index,
                       AEGP_LayerH* layer) {
    *layer = nullptr;
    AEGP_EffectRefH effect = nullptr;
    AEGP_StreamRefH stream = nullptr;
    AEGP_StreamValue2 value{};
    bool got_value = false;
    // *layer is cleared first, so every early failure reports no layer.
    PF_Err err = suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(plugin_id, in_data->effect_ref, &effect);
    if (!err) err = suites.StreamSuite4()->AEGP_GetNewEffectStreamByIndex(plugin_id, effect, param_index, &stream);
    if (!err) {
        // The value is read at layer time zero, not at the current time.
        const A_Time zero{0, 1};
        err = suites.StreamSuite4()->AEGP_GetNewStreamValue(plugin_id, stream, AEGP_LTimeMode_LayerTime, &zero, true,
                                                            &value);
        // Marks that the value was obtained, so it is disposed only then.
        got_value = !err;
    }
    // A layer id of 0 is treated as none: layer stays null and err stays clear.
    if (!err && value.val.layer_id != 0) {
        AEGP_LayerH own = nullptr;
        AEGP_CompH comp = nullptr;
        err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &own);
        if (!err) err = suites.LayerSuite5()->AEGP_GetLayerParentComp(own, &comp);
        // The id is resolved within the comp that holds the effect's own layer.
        if (!err) err = suites.LayerSuite11()->AEGP_GetLayerFromLayerID(comp, value.val.layer_id, layer);
    }
    // Releases run in reverse order of acquisition whether or not an earlier step failed.
    if (got_value) keep_first(err, suites.StreamSuite4()->AEGP_DisposeStreamValue(&value));
    if (stream) keep_first(err, suites.StreamSuite4()->AEGP_DisposeStream(stream));
    if (effect) keep_first(err, suites.EffectSuite1()->AEGP_DisposeEffect(effect));
    // After any error, including a failed release, the caller gets a null layer even if one was
    // found.
    if (err) *layer = nullptr;
    return err;
}

PF_Err get_to_screen_xforms(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id,
                            const PF_ParamDef* params, glm::dmat4& layer_to_screen, glm::dmat4& world_to_screen,
                            AEGP_LayerH* parent_layer, glm::dmat4& layer_to_parent) {
    const AEGP_PFInterfaceSuite1* pf = suites.PFInterfaceSuite1();
    A_Time t{0, 1};
    PF_Err err = pf->AEGP_ConvertEffectToCompTime(in_data->effect_ref, in_data->current_time, in_data->time_scale, &t);

    AEGP_LayerH parent = nullptr;
    if (!err) err = get_param_layer(in_data, suites, plugin_id, PARAM_PARENT_LAYER, &parent);
    AEGP_LayerH own = nullptr;
    if (!err) err = pf->AEGP_GetEffectLayer(in_data->effect_ref, &own);
    if (parent == own) parent = nullptr;  // the effect's own layer counts as no parent

    glm::dmat4 l(1.0), anchor_offset(1.0);
    if (parent) {
        A_Matrix4 m{};
        if (!err) err = suites.LayerSuite5()->AEGP_GetLayerToWorldXform(parent, &t, &m);
        // If the call is skipped after an error, m stays all zero and so does l.
        l = from_host_matrix(m);
        const PF_PointDef& anchor = params[PARAM_ANCHOR_POINT].u.td;
        // Shifts by minus the anchor point, so the anchor sits at the layer's origin before the
        // parent transform.
        anchor_offset[3] = glm::dvec4(-anchor.x_value / 65536.0, -anchor.y_value / 65536.0, 0.0, 1.0);
    }

    A_Matrix4 k{};
    A_FpLong d = 0.0;
    A_short w = 0, h = 0;
    if (!err) err = pf->AEGP_GetEffectCameraMatrix(in_data->effect_ref, &t, &k, &d, &w, &h);
    const glm::dmat4 view = glm::inverse(from_host_matrix(k));

    const double ds =
        static_cast<double>(in_data->downsample_x.num) / static_cast<double>(in_data->downsample_x.den);
    glm::dmat4 downsample(1.0), upsample(1.0);
    downsample[0][0] = downsample[1][1] = ds;
    // upsample undoes ds in x and y and also divides z by ds: ds 0.5 doubles layer coordinates.
    upsample[0][0] = upsample[1][1] = upsample[2][2] = 1.0 / ds;

    world_to_screen = downsample * camera_viewport(w, h) * camera_projection(d, w, h) * view;
    // Right to left: anchor offset, upsample, the parent's layer-to-world (the identity with no
    // parent), then world to screen.
    layer_to_screen = world_to_screen * l * upsample * anchor_offset;
    layer_to_parent = parent ? upsample * anchor_offset : glm::dmat4(1.0);
    *parent_layer = parent;
    return err;
}

void get_comp_center(const PF_InData* in_data, glm::dvec3& center) {
    const double ds =
        static_cast<double>(in_data->downsample_x.num) / static_cast<double>(in_data->downsample_x.den);
    // Example: ds 0.5 and width 1920 give x 480.
    center = {ds * in_data->width / 2.0, ds * in_data->height / 2.0, 0.0};
}

PF_LRect intersect_rects(const PF_LRect& a, const PF_LRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
