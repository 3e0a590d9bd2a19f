// The owners every custom-control drawing is built on: a session that holds the drawing
// suites for one draw call and reaches the event's surface, and an owner for each object
// the supplier makes. Whatever path a drawing takes out (an error, a thrown missing
// suite), every object is released before the suites, and every suite is released.
//
//     DrawbotSession s(in_data, out_data, DrawbotSession::kWithPath);
//     PF_Err err = s.open(event);                // reference, supplier, surface
//     if (s.ready()) {
//         DrawbotObject pen = s.new_pen(color, 1.0f);
//         DrawbotObject path = s.new_path();
//         s.path()->MoveTo(path.get(), 0, 0); ...
//         s.surface()->StrokePath(s.surface_ref(), pen.get(), path.get());
//     }
#pragma once

#include <optional>
#include <utility>

#include "host_custom_ui.h"
#include "host_drawbot.h"
#include "host_suite_scoper.h"

// One object made by a supplier, released through it when the owner goes.
class DrawbotObject {
public:
    DrawbotObject() = default;
    DrawbotObject(const DRAWBOT_SupplierSuite1* suite, DRAWBOT_ObjectRef ref) : suite_(suite), ref_(ref) {}
    ~DrawbotObject() { release(); }
    DrawbotObject(DrawbotObject&& o) noexcept : suite_(o.suite_), ref_(std::exchange(o.ref_, nullptr)) {}
    DrawbotObject& operator=(DrawbotObject&& o) noexcept {
        if (this != &o) {
            release();
            suite_ = o.suite_;
            ref_ = std::exchange(o.ref_, nullptr);
        }
        return *this;
    }
    DrawbotObject(const DrawbotObject&) = delete;
    DrawbotObject& operator=(const DrawbotObject&) = delete;

    DRAWBOT_ObjectRef get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    // Releases now; the release's error, 0 when there was nothing to release.
    SPAPI_Err release() {
        if (!ref_ || !suite_) return 0;
        return suite_->ReleaseObject(std::exchange(ref_, nullptr));
    }

private:
    const DRAWBOT_SupplierSuite1* suite_ = nullptr;
    DRAWBOT_ObjectRef ref_ = nullptr;
};

class DrawbotSession {
public:
    // Which suites a drawing needs and which missing suite is reported in the return
    // message (a missing suite always throws 13).
    enum Options : unsigned {
        kNone = 0,
        kWithPath = 1 << 0,            // the path suite too
        kQuietDrawbot = 1 << 1,        // no message for a missing drawing suite
        kCustomUIMessage = 1 << 2,     // a message for a missing custom-UI suite
        kCustomUIFirst = 1 << 3,       // the custom-UI suite acquired before the others
    };

    DrawbotSession(PF_InData* in_data, PF_OutData* out_data, unsigned options);

    // Gets the event's drawing reference, then its supplier and surface; each step only
    // when the one before succeeded. The first error is the result.
    PF_Err open(const PF_EventExtra* event);
    bool ready() const { return supplier_ref_ && surface_ref_; }

    const DRAWBOT_SupplierSuite1* supplier() const { return supplier_->get(); }
    const DRAWBOT_SurfaceSuite1* surface() const { return surface_->get(); }
    const DRAWBOT_PathSuite1* path() const { return path_ ? path_->get() : nullptr; }
    DRAWBOT_SupplierRef supplier_ref() const { return supplier_ref_; }
    DRAWBOT_SurfaceRef surface_ref() const { return surface_ref_; }

    // Objects; an owner holding nothing when the host refused.
    DrawbotObject new_pen(const DRAWBOT_ColorRGBA& color, float width) const;
    DrawbotObject new_brush(const DRAWBOT_ColorRGBA& color) const;
    DrawbotObject new_path() const;
    // The host's default font at the host's default size (written to `size` when given).
    DrawbotObject new_default_font(float* size = nullptr) const;
    DrawbotObject new_image(int width, int height, int row_bytes, DRAWBOT_PixelLayout layout, const void* pixels,
                            PF_Err* err) const;

private:
    std::optional<AEFX_SuiteScoper<PF_EffectCustomUISuite1>> custom_ui_;
    std::optional<AEFX_SuiteScoper<DRAWBOT_DrawbotSuite1>> draw_;
    std::optional<AEFX_SuiteScoper<DRAWBOT_SupplierSuite1>> supplier_;
    std::optional<AEFX_SuiteScoper<DRAWBOT_SurfaceSuite1>> surface_;
    std::optional<AEFX_SuiteScoper<DRAWBOT_PathSuite1>> path_;
    DRAWBOT_DrawRef draw_ref_ = nullptr;
    DRAWBOT_SupplierRef supplier_ref_ = nullptr;
    DRAWBOT_SurfaceRef surface_ref_ = nullptr;
};
