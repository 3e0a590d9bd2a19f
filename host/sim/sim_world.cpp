/*
 * Pixel worlds, the fill and copy callbacks and the iterate suite of the simulated host. World
 * owns a zero-filled byte buffer and describes it through a PF_LayerDef. fill_world and copy_world
 * check each world with `valid`, clip rectangles with `clip_to` and write whole pixels with
 * memcpy. The iterate suite hands out item indices from a shared atomic counter to the caller and
 * to run_on_workers' helpers, keeps the first error and reports to the observer set for the
 * calling thread. The thread count is a process-wide atomic read at each call.
 */
#include "sim_world.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "sim_suites.hpp"
#include "sim_workers.hpp"

namespace sim {

namespace {

// Read afresh on each iterate call and each get_num_threads; set_iterate_threads keeps it at 1 or
// more.
std::atomic<int> s_iterate_threads{4};

struct Box {
    A_long left, top, right, bottom;
};

// The rectangle clipped to the world; empty when it lies outside.
Box clip_to(const PF_LRect* rect, const PF_LayerDef& world) {
    Box box{0, 0, world.width, world.height};
    // Negative left and top are raised to 0, and right and bottom are cut to the world; {-5, 2,
    // 50, 8} on a 40x10 world gives {0, 2, 40, 8}.
    if (rect) box = {std::max<A_long>(rect->left, 0), std::max<A_long>(rect->top, 0),
                     std::min<A_long>(rect->right, world.width), std::min<A_long>(rect->bottom, world.height)};
    // A rect lying outside collapses to zero size instead of a negative one: left 60 on width 40
    // gives right 40, which is raised to 60, so loops over the box run no times.
    if (box.right < box.left) box.right = box.left;
    if (box.bottom < box.top) box.bottom = box.top;
    return box;
}

// Bytes of `width` pixels, in 64 bits: a 32-bit product wraps for wide worlds.
int64_t row_image_bytes(A_long width, int bit_depth) { return int64_t{width} * pixel_bytes(bit_depth); }

bool valid(const PF_LayerDef* world) {
    // Rows shorter than their pixels are refused, so for every x below width the pixel lies within
    // the row's stated rowbytes.
    return world && world->data && world->width >= 0 && world->height >= 0 &&
           (world->bit_depth == 8 || world->bit_depth == 16 || world->bit_depth == 32) &&
           world->rowbytes >= row_image_bytes(world->width, world->bit_depth);
}

A_Err get_num_threads(A_long* num_threads) {
    if (!num_threads) return PF_Err_BAD_CALLBACK_PARAM;
    *num_threads = s_iterate_threads.load();
    return PF_Err_NONE;
}

// Several frames may render at once on different threads; each watches its own.
thread_local const sim::IterationObserver* t_observer = nullptr;

A_Err iterate_generic(A_long iterations, void* refcon, AEGP_IterateFunc fn) {
    if (!fn || iterations < 0) return PF_Err_BAD_CALLBACK_PARAM;
    // At least one thread, and no more threads than items: 4 threads and 2 items give 2, and 0
    // items give 1, so the caller still runs `work` once and finds nothing to do.
    const int threads = std::max(1, std::min<int>(s_iterate_threads.load(), std::max<A_long>(iterations, 1)));
    // Taken here on the calling thread, because t_observer is thread_local and the workers would
    // read their own unset copy.
    const sim::IterationObserver* observer = t_observer;
    if (observer && observer->started) observer->started(iterations);
    std::atomic<A_long> next{0};
    std::atomic<A_Err> first_error{PF_Err_NONE};
    auto work = [&](A_long thread_index) {
        // Each next++ claims one index, so every index below `iterations` goes to exactly one
        // thread.
        for (A_long i = next++; i < iterations; i = next++) {
            // After an error the threads take no new items, but items already running finish.
            if (first_error.load() != PF_Err_NONE) return;
            const A_Err err = fn(refcon, thread_index, i, iterations);
            A_Err none = PF_Err_NONE;
            // The compare-exchange succeeds only while no error is stored, so the first error is
            // kept and later ones are dropped.
            if (err != PF_Err_NONE) first_error.compare_exchange_strong(none, err);
            if (observer && observer->item_done) observer->item_done();
        }
    };
    // The calling thread is index 0, so it needs threads - 1 helpers.
    run_on_workers(threads - 1, work);
    return first_error.load();
}

const AEGP_IterateSuite1 s_iterate_suite = {get_num_threads, iterate_generic};

}  // namespace

void observe_iterations_on_this_thread(const IterationObserver* observer) { t_observer = observer; }

int pixel_bytes(int bit_depth) { return bit_depth == 8 ? 4 : bit_depth == 16 ? 8 : 16; }

World::World(A_long width, A_long height, int bit_depth, A_long row_padding) : bit_depth_(bit_depth) {
    if (width < 0 || height < 0 || row_padding < 0 || (bit_depth != 8 && bit_depth != 16 && bit_depth != 32)) {
        throw std::invalid_argument("bad world size or depth");
    }
    // Summed in 64 bits, so that an oversized row is refused by the next check instead of
    // wrapping.
    const int64_t rowbytes = row_image_bytes(width, bit_depth) + row_padding;
    if (rowbytes > std::numeric_limits<A_long>::max()) throw std::invalid_argument("world row too long");
    def_.width = width;
    def_.height = height;
    def_.rowbytes = static_cast<A_long>(rowbytes);
    def_.bit_depth = bit_depth;
    def_.extent_hint = {0, 0, width, height};
    // The extra byte keeps the buffer from being empty, so data() is non-null and `valid` accepts
    // even a world of zero width or height.
    bytes_.assign(static_cast<size_t>(def_.rowbytes) * static_cast<size_t>(height) + 1, 0);
    def_.data = bytes_.data();
}

void World::fill_bytes(unsigned char value) { std::fill(bytes_.begin(), bytes_.end(), value); }

double World::channel(A_long x, A_long y, int c) const {
    const unsigned char* p = row(y) + static_cast<size_t>(x) * pixel_bytes(bit_depth_);
    switch (bit_depth_) {
        case 8: return p[c] / 255.0;
        case 16: {
            uint16_t v;
            std::memcpy(&v, p + 2 * c, 2);
            // The divisor is PF_MAX_CHAN16, so the host's full 16-bit value reads as 1.0.
            return v / double(PF_MAX_CHAN16);
        }
        default: {
            float v;
            std::memcpy(&v, p + 4 * c, 4);
            return v;
        }
    }
}

PF_Err fill_world(void*, const PF_Pixel8* color, const PF_LRect* rect, PF_EffectWorld* world) {
    if (!valid(world)) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_Pixel8 c = color ? *color : PF_Pixel8{0, 0, 0, 0};
    // In the world's alpha, red, green, blue order.
    const uint8_t channels8[4] = {c.alpha, c.red, c.green, c.blue};
    unsigned char pixel[16];
    const int size = pixel_bytes(world->bit_depth);
    for (int k = 0; k < 4; ++k) {
        if (world->bit_depth == 8) {
            pixel[k] = channels8[k];
        } else if (world->bit_depth == 16) {
            // Rounds to the nearest value: 255 gives (255 * 32768 + 127) / 255 = 32768, the full
            // value.
            const uint16_t v = static_cast<uint16_t>((channels8[k] * PF_MAX_CHAN16 + 127) / 255);
            std::memcpy(pixel + 2 * k, &v, 2);
        } else {
            const float v = channels8[k] / 255.0f;
            std::memcpy(pixel + 4 * k, &v, 4);
        }
    }
    // The pixel is built once and then copied into each pixel of the clipped box; a null rect
    // fills the whole world.
    const Box box = clip_to(rect, *world);
    for (A_long y = box.top; y < box.bottom; ++y) {
        auto* row = static_cast<unsigned char*>(world->data) + static_cast<size_t>(y) * world->rowbytes;
        for (A_long x = box.left; x < box.right; ++x) std::memcpy(row + static_cast<size_t>(x) * size, pixel, size);
    }
    return PF_Err_NONE;
}

PF_Err copy_world(void*, PF_EffectWorld* src, PF_EffectWorld* dst, const PF_LRect* src_rect,
                  const PF_LRect* dst_rect) {
    if (!valid(src) || !valid(dst) || src->bit_depth != dst->bit_depth) return PF_Err_BAD_CALLBACK_PARAM;
    const Box from = clip_to(src_rect, *src);
    // Where the (unclipped) source corner lands, shifted by what clipping cut off.
    const A_long dx = (dst_rect ? dst_rect->left : 0) + (from.left - (src_rect ? src_rect->left : 0));
    const A_long dy = (dst_rect ? dst_rect->top : 0) + (from.top - (src_rect ? src_rect->top : 0));
    const int size = pixel_bytes(src->bit_depth);
    for (A_long y = from.top; y < from.bottom; ++y) {
        const A_long ty = y - from.top + dy;
        // Rows and columns falling outside dst are skipped one pixel at a time; dst_rect's right
        // and bottom are not read, so only the source box sets the size.
        if (ty < 0 || ty >= dst->height) continue;
        for (A_long x = from.left; x < from.right; ++x) {
            const A_long tx = x - from.left + dx;
            if (tx < 0 || tx >= dst->width) continue;
            std::memcpy(static_cast<unsigned char*>(dst->data) + static_cast<size_t>(ty) * dst->rowbytes +
                            static_cast<size_t>(tx) * size,
                        static_cast<const unsigned char*>(src->data) + static_cast<size_t>(y) * src->rowbytes +
                            static_cast<size_t>(x) * size,
                        size);
        }
    }
    return PF_Err_NONE;
}

void install_world_utils(PF_UtilCallbacks& utils) {
    utils.fill = fill_world;
    utils.copy = copy_world;
}

// The suite table is a static object, so the pointer stays good for the life of the process.
void register_iterate_suite() { Suites::instance().add(kAEGPIterateSuite, kAEGPIterateSuiteVersion1, &s_iterate_suite); }

// Values below 1 become 1.
void set_iterate_threads(int threads) { s_iterate_threads = std::max(1, threads); }

}  // namespace sim
