/*
 * Checks `compare_images` on flat images whose sample values give differences that can be worked
 * out by hand. It covers the outlier count, the mean, scaling between 8-bit and 16-bit depths, and
 * size mismatch.
 */
#include <gtest/gtest.h>

#include "image_compare.hpp"

namespace {

sim::RgbaImage flat(uint32_t w, uint32_t h, int depth, uint16_t value) {
    sim::RgbaImage image;
    image.width = w;
    image.height = h;
    image.bit_depth = depth;
    // There are four samples per pixel, so a 10 × 10 image has 400.
    image.samples.assign(size_t(w) * h * 4, value);
    return image;
}

TEST(ImageCompare, CountsSamplesOverTheToleranceAndTheMean) {
    const ImageTolerance t{2.0 / 255, 0.01, 0.5 / 255};
    const sim::RgbaImage reference = flat(10, 10, 8, 100);
    sim::RgbaImage actual = reference;
    actual.samples[0] = 102;  // within
    actual.samples[1] = 110;  // over
    const ImageDifference d = compare_images(actual, reference, t);
    EXPECT_TRUE(d.same_size);
    EXPECT_NEAR(d.max, 10.0 / 255, 1e-12);
    EXPECT_EQ(d.over_tolerance, 1u);
    EXPECT_EQ(d.samples, 400u);
    // The differences are 2 and 10, so the sum is 12/255 over 400 samples. That is far under the
    // 0.5/255 mean limit.
    EXPECT_NEAR(d.mean, 12.0 / 255 / 400, 1e-12);
    EXPECT_TRUE(d.within(t));  // one outlier in 400 is under 1 %
    actual.samples[2] = actual.samples[3] = actual.samples[4] = actual.samples[5] = 0;
    // Four more samples of 0 differ by 100 each. That makes 5 outliers against the 0.01·400 = 4
    // allowed, and a mean of 412/255/400, about 1.03/255.
    EXPECT_FALSE(compare_images(actual, reference, t).within(t));
}

TEST(ImageCompare, DepthsCompareOnTheUnitScaleAndSizesMustMatch) {
    const ImageTolerance t{1.0 / 255, 0.0, 1.0 / 255};
    EXPECT_TRUE(compare_images(flat(4, 4, 16, 65535), flat(4, 4, 8, 255), t).within(t));
    // Since 65535 = 257·255, the value 257·128 scales to exactly 128/255.
    EXPECT_TRUE(compare_images(flat(4, 4, 16, 257 * 128), flat(4, 4, 8, 128), t).within(t));
    // With an outlier fraction of 0, any sample over the tolerance fails.
    EXPECT_FALSE(compare_images(flat(4, 4, 16, 0), flat(4, 4, 8, 255), t).within(t));
    // 4 × 5 and 5 × 4 have the same sample count, so the size check must compare the width and
    // height themselves.
    const ImageDifference size = compare_images(flat(4, 5, 8, 0), flat(5, 4, 8, 0), t);
    EXPECT_FALSE(size.same_size);
    EXPECT_FALSE(size.within(t));
    EXPECT_EQ(size.describe(), "the images differ in size");
}

}  // namespace
