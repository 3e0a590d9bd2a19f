/*
 * Measures how far a rendered image is from a reference. Both images are put on a 0..1 scale by
 * their own maximum sample, so an 8-bit image and a 16-bit image can be compared. Each sample's
 * absolute difference feeds the largest difference, the mean, and the count over the per-sample
 * tolerance. `ImageDifference::within` then applies the outlier and mean limits.
 */
#include "image_compare.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

std::string ImageDifference::describe() const {
    std::ostringstream text;
    // Images of different sizes carry no sample statistics, so only that fact is reported.
    if (!same_size) return "the images differ in size";
    text << "max difference " << max * 255.0 << "/255, mean " << mean * 255.0 << "/255, " << over_tolerance << " of "
         << samples << " samples over the tolerance";
    return text.str();
}

ImageDifference compare_images(const sim::RgbaImage& actual, const sim::RgbaImage& reference,
                               const ImageTolerance& tolerance) {
    ImageDifference d;
    d.same_size = actual.width == reference.width && actual.height == reference.height &&
                  actual.samples.size() == reference.samples.size();
    if (!d.same_size) return d;
    // Each image is divided by its own full range. For example, 65535 at 16 bits and 255 at 8 bits
    // both become 1.0.
    const double a_scale = 1.0 / actual.max_sample();
    const double r_scale = 1.0 / reference.max_sample();
    double sum = 0.0;
    for (size_t i = 0; i < actual.samples.size(); ++i) {
        const double diff = std::abs(actual.samples[i] * a_scale - reference.samples[i] * r_scale);
        d.max = std::max(d.max, diff);
        sum += diff;
        // The 1e-12 keeps a difference that equals the tolerance exactly from counting as over it
        // through rounding.
        if (diff > tolerance.sample + 1e-12) ++d.over_tolerance;
    }
    d.samples = actual.samples.size();
    // An image with no samples gets a mean of 0 instead of dividing by zero.
    d.mean = d.samples ? sum / double(d.samples) : 0.0;
    return d;
}
