/*
 * Pins the colour table returned by paletteColours() by position: its size, the exact values of
 * chosen entries, and the entries that must repeat others. An entry inserted or moved ahead of the
 * checked ones shifts them and is noticed here.
 */
#include <gtest/gtest.h>

#include "core/Palette.h"

using namespace gm;

TEST(Palette, HasNinetySevenEntriesWithTheirExactValues) {
    const auto& p = paletteColours();
    ASSERT_EQ(p.size(), 97u);
    // Colours are compared with ==, without tolerance, so a table value has to be the same float
    // as the literal here.
    const struct {
        size_t index;
        ColorA colour;
    } cases[] = {
        {0, {1, 0, 0, 1}},
        {7, {0, 0.5f, 1, 1}},
        {11, {1, 0, 0.5f, 1}},
        {17, {0, 0.4765f, 0.7968f, 1}},
        {25, {0.2421f, 0.2421f, 0.2578f, 1}},
        {34, {0.06f, 0.06f, 0.06f, 1}},
        {37, {0.14f, 0.14f, 0.14f, 1}},
        {38, {0.11f, 0.11f, 0.11f, 1}},
        {53, {0.789f, 0.316f, 0, 1}},
        {63, {0, 0, 0, 0}},
        {65, {0, 0, 0, 0.5f}},
        {66, {1, 1, 1, 0.3f}},
        {67, {1, 0.7f, 0.1f, 0.6f}},
        {68, {1, 0, 0.8f, 0.5f}},
        {69, {1, 1, 1, 0}},
        {73, {0, 0.4765f, 0.7968f, 1}},
        {76, {0.442f, 0.442f, 0.458f, 1}},
        {80, {0.442f, 0.442f, 0.458f, 1}},
        {82, {0, 0.4765f, 0.7968f, 0.3f}},
        {88, {0.21f, 0.21f, 0.222f, 1}},
        {89, {0.187f, 0.187f, 0.199f, 1}},
        {95, {0, 0.67f, 1, 1}},
        {96, {1, 0, 0.57f, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p[c.index], c.colour) << "entry " << c.index;
}

TEST(Palette, CopiesFollowTheirOriginals) {
    const auto& p = paletteColours();
    for (size_t copy : {73u, 78u, 81u})
        EXPECT_EQ(p[copy], p[17]) << copy;
    EXPECT_EQ(p[76], p[26]);
    EXPECT_EQ(p[77], p[13]);
    // Entry 82 has the red, green and blue of entry 17 but alpha 0.3. Going through Color drops
    // that alpha, and 1.0 takes its place before the comparison.
    EXPECT_EQ(ColorA(Color(p[82]), 1.0f), p[17]);
}
