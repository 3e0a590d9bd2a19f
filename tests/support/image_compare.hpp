// Compares a rendered image with a reference image within a stated tolerance.
#pragma once

#include <cstdint>
#include <string>

#include "png_file.hpp"

struct ImageTolerance {
    // A sample may differ by this much (in units of its own depth's full range, 0..1).
    double sample = 0.0;
    // ...except for at most this fraction of all samples.
    double outlier_fraction = 0.0;
    // The mean absolute difference over all samples stays below this (0..1 units).
    double mean = 0.0;
};

struct ImageDifference {
    bool same_size = false;
    double max = 0.0;              // largest sample difference, 0..1
    double mean = 0.0;             // mean absolute sample difference, 0..1
    uint64_t over_tolerance = 0;   // samples that differ by more than the sample tolerance
    uint64_t samples = 0;

    bool within(const ImageTolerance& t) const {
        return same_size && mean <= t.mean &&
               double(over_tolerance) <= t.outlier_fraction * double(samples);
    }
    std::string describe() const;
};

// Images of different depths are compared on the 0..1 scale.
ImageDifference compare_images(const sim::RgbaImage& actual, const sim::RgbaImage& reference,
                               const ImageTolerance& tolerance);
