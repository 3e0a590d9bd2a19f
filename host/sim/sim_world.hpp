// Pixel worlds of the simulated host, the world utilities (fill, copy) and the iterate
// suite that runs row functions on several worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host_effect.h"
#include "host_iterate.h"

namespace sim {

// An owned world of 8, 16 or 32 (float) bits per channel, alpha-red-green-blue pixels,
// with optional padding at the end of every row.
class World {
public:
    World(A_long width, A_long height, int bit_depth, A_long row_padding = 0);
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    PF_LayerDef& def() { return def_; }
    const PF_LayerDef& def() const { return def_; }
    int bit_depth() const { return bit_depth_; }
    // Channel c (0 alpha, 1 red, 2 green, 3 blue) of pixel (x, y) in the host's range
    // converted to 0..1: 8 bits / 255, 16 bits / 32768, float as is.
    double channel(A_long x, A_long y, int c) const;
    unsigned char* row(A_long y) { return bytes_.data() + static_cast<size_t>(y) * def_.rowbytes; }
    const unsigned char* row(A_long y) const { return bytes_.data() + static_cast<size_t>(y) * def_.rowbytes; }
    // Fills every byte (image and padding) with `value`.
    void fill_bytes(unsigned char value);

private:
    PF_LayerDef def_{};
    int bit_depth_;
    std::vector<unsigned char> bytes_;
};

// Bytes of one pixel at a bit depth: 4, 8 or 16.
int pixel_bytes(int bit_depth);

PF_Err fill_world(void* effect_ref, const PF_Pixel8* color, const PF_LRect* rect, PF_EffectWorld* world);
PF_Err copy_world(void* effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, const PF_LRect* src_rect,
                  const PF_LRect* dst_rect);

// Sets the fill and copy callbacks of `utils`; the other members are left as they are.
void install_world_utils(PF_UtilCallbacks& utils);

// Registers "AEGP Iterate Suite" version 1 with the suite registry (once is enough), whose
// iteration spreads items over `threads` worker threads (at least 1).
void register_iterate_suite();
void set_iterate_threads(int threads);

// What a host sees of the iterations an effect asks of it: each call's item count before
// its items run (on the calling thread), and each item as it finishes (on the worker that
// ran it, so the callbacks must bear being called from several threads at once).
struct IterationObserver {
    std::function<void(A_long items)> started;
    std::function<void()> item_done;
};

// Watches the iterations asked for on this thread until called again with nullptr; the
// observer must outlive that.
void observe_iterations_on_this_thread(const IterationObserver* observer);

}  // namespace sim
