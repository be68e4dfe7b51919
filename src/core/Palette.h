/*
 * Defines each colour as a named constant for direct use, and declares the array that offers the
 * same colours by index. The constants are inline, so all sources that include them share one
 * object each. The group comments give the index ranges in that array, so a new colour needs its
 * place here, in the array's list and in paletteSize. Some entries are built from earlier ones and
 * follow their changes; others carry numbers of their own, even where the values agree.
 */
#pragma once
// The user-interface colour palette, 97 entries in a fixed order (paletteColours lists them).
// Entries that repeat an earlier value are defined from it, so the two cannot drift apart.
#include <array>
#include <cstddef>

#include "core/Color.h"

namespace gm {

// 0-11: the hue wheel in 30-degree steps
inline const Color colHueRed{1.0f, 0.0f, 0.0f};
// Index times 30 is the hue angle: this is index 1, 30 degrees, with red full and green half way;
// colHueAzure is index 7, 210 degrees.
inline const Color colHueOrange{1.0f, 0.5f, 0.0f};
inline const Color colHueYellow{1.0f, 1.0f, 0.0f};
inline const Color colHueChartreuse{0.5f, 1.0f, 0.0f};
inline const Color colHueGreen{0.0f, 1.0f, 0.0f};
inline const Color colHueSpring{0.0f, 1.0f, 0.5f};
inline const Color colHueCyan{0.0f, 1.0f, 1.0f};
inline const Color colHueAzure{0.0f, 0.5f, 1.0f};
inline const Color colHueBlue{0.0f, 0.0f, 1.0f};
inline const Color colHueViolet{0.5f, 0.0f, 1.0f};
inline const Color colHueMagenta{1.0f, 0.0f, 1.0f};
inline const Color colHueRose{1.0f, 0.0f, 0.5f};

// 12-21
inline const Color colBlack{0.0f, 0.0f, 0.0f};
inline const Color colWhite{1.0f, 1.0f, 1.0f};
// Has its own numbers, so a change to colWhite does not reach it; the same goes for colBlackText
// and colBlack.
inline const Color colWhiteText{1.0f, 1.0f, 1.0f};
inline const Color colLightGrey{0.75f, 0.75f, 0.75f};
inline const Color colBlackText{0.0f, 0.0f, 0.0f};
inline const Color colBlue{0.0f, 0.4765f, 0.7968f};
inline const Color colBlueDark{0.0f, 0.27f, 0.4968f};
inline const Color colBlueBright{0.0784f, 0.5882f, 0.8745f};
inline const Color colPink{1.0f, 0.0f, 0.8f};
inline const Color colPinkLight{1.0f, 0.2f, 1.0f};

// 22-26: the panel greys
inline const Color colGrey08{0.08f, 0.08f, 0.08f};
inline const Color colGrey12{0.12f, 0.12f, 0.12f};
// The name rounds the value, which is 0.159.
inline const Color colGrey16{0.159f, 0.159f, 0.159f};
// Blue lies 0.0157 above red and green, about 4 steps of 255, which gives the grey a cool tint.
inline const Color colGreyBlue{0.2421f, 0.2421f, 0.2578f};
inline const Color colGreyLight{0.442f, 0.442f, 0.458f};

// 27-33
inline const Color colYellowLight{1.0f, 1.0f, 0.2f};
// Equal to colHueCyan but set separately, as colGreen and colRed are to their hue wheel twins, so
// each can change alone.
inline const Color colCyan{0.0f, 1.0f, 1.0f};
inline const Color colYellowPale{1.0f, 1.0f, 0.666f};
inline const Color colGreen{0.0f, 1.0f, 0.0f};
inline const Color colRed{1.0f, 0.0f, 0.0f};
inline const Color colAmber{1.0f, 0.752f, 0.0f};
inline const Color colPurple{0.82f, 0.055f, 0.67f};

// 34-41: timeline greys
inline const Color colTimelineBackground{0.06f, 0.06f, 0.06f};
inline const Color colGrey11{0.11f, 0.11f, 0.11f};
inline const Color colGrey14{0.14f, 0.14f, 0.14f};
// The two lane greys differ by 0.03, about 8 steps of 255. They match colGrey14 and colGrey11 in
// value but are not tied to them.
inline const Color colLaneOdd{0.14f, 0.14f, 0.14f};
inline const Color colLaneEven{0.11f, 0.11f, 0.11f};
inline const Color colGrey38{0.38f, 0.38f, 0.38f};
inline const Color colGrey33{0.33f, 0.33f, 0.33f};
inline const Color colGrey30{0.3f, 0.3f, 0.3f};

// 42-53: three shades each of blue, purple, teal and orange
inline const Color colBlueShade1{0.0f, 0.4f, 0.67f};
// In each of the four families no channel rises from shade 1 to shade 3; here blue goes 0.67, 0.6,
// 0.53.
inline const Color colBlueShade2{0.0f, 0.36f, 0.6f};
inline const Color colBlueShade3{0.0f, 0.33f, 0.53f};
inline const Color colPurpleShade1{0.6f, 0.02f, 0.49f};
inline const Color colPurpleShade2{0.5f, 0.02f, 0.49f};
inline const Color colPurpleShade3{0.45f, 0.02f, 0.3f};
inline const Color colTealShade1{0.0f, 0.58f, 0.56f};
inline const Color colTealShade2{0.0f, 0.5f, 0.5f};
inline const Color colTealShade3{0.0f, 0.45f, 0.42f};
inline const Color colOrangeShade1{0.902f, 0.406f, 0.0f};
inline const Color colOrangeShade2{0.855f, 0.351f, 0.0f};
inline const Color colOrangeShade3{0.789f, 0.316f, 0.0f};

// 54-62
inline const Color colPlum{0.313f, 0.199f, 0.3f};
inline const Color colPlumDark{0.207f, 0.133f, 0.191f};
inline const Color colSlate{0.187f, 0.257f, 0.32f};
inline const Color colSlateDark{0.125f, 0.172f, 0.203f};
inline const Color colTeal{0.1f, 0.662f, 0.557f};
inline const Color colTealLight{0.13f, 0.84f, 0.7f};
inline const Color colTealDark{0.066f, 0.152f, 0.136f};
inline const Color colSkyBlue{0.074f, 0.549f, 0.87f};
inline const Color colSkyBlueLight{0.274f, 0.749f, 1.0f};

// 63-82
inline const ColorA colTransparent{0.0f, 0.0f, 0.0f, 0.0f};
// Declared without an alpha, so it is solid black in the array, unlike the see-through shades
// around it.
inline const Color colShadow{0.0f, 0.0f, 0.0f};
inline const ColorA colShade50{0.0f, 0.0f, 0.0f, 0.5f};
inline const ColorA colWhite30{colWhite, 0.3f};
inline const ColorA colAmberGlow{1.0f, 0.7f, 0.1f, 0.6f};
inline const ColorA colPink50{colPink, 0.5f};
// Invisible like colTransparent, but with white channels: half way from colWhite to this is still
// white at alpha 0.5, where a plain blend to colTransparent would pass through grey.
inline const ColorA colWhiteClear{colWhite, 0.0f};
inline const Color colGrey10{0.1f, 0.1f, 0.1f};
inline const ColorA colShade20{0.0f, 0.0f, 0.0f, 0.2f};
inline const Color colGrey20{0.2f, 0.2f, 0.2f};
// Copies colBlue, as colHover and colFocus do, so changing colBlue changes all three and colBlue30
// as well.
inline const Color colAccent{colBlue};
inline const Color colGrey30Alt{0.3f, 0.3f, 0.3f};
inline const Color colGrey20Alt{0.2f, 0.2f, 0.2f};
inline const Color colGreyLightAlt{colGreyLight};
inline const Color colWhiteAlt{colWhite};
inline const Color colHover{colBlue};
inline const Color colGrey10Alt{0.1f, 0.1f, 0.1f};
// A ColorA with its alpha given here, so the array takes it without adding one.
inline const ColorA colGreyLightOpaque{colGreyLight, 1.0f};
inline const Color colFocus{colBlue};
inline const ColorA colBlue30{colBlue, 0.3f};

// 83-89: control greys
inline const Color colGrey22{0.22f, 0.22f, 0.22f};
inline const Color colGrey44{0.44f, 0.44f, 0.44f};
inline const Color colGrey66{0.66f, 0.66f, 0.66f};
// Three digits in a grey's name are thousandths, two are hundredths: 0.355 here, 0.22 for
// colGrey22.
inline const Color colGrey355{0.355f, 0.355f, 0.355f};
inline const Color colGrey44Alt{0.44f, 0.44f, 0.44f};
inline const Color colGreyBlue21{0.21f, 0.21f, 0.222f};
inline const Color colGreyBlue19{0.187f, 0.187f, 0.199f};

// 90-96
inline const Color colNeonPink{1.0f, 0.0f, 0.71f};
inline const Color colNeonBlue{0.0f, 0.63f, 1.0f};
inline const Color colNeonGreen{0.1f, 0.9f, 0.11f};
inline const Color colNeonOrange{1.0f, 0.36f, 0.0f};
inline const Color colGrey345{0.345f, 0.345f, 0.345f};
inline const Color colDefaultElementA{0.0f, 0.67f, 1.0f};
inline const Color colDefaultElementB{1.0f, 0.0f, 0.57f};

// The length of the array below; it has to change with every entry added or removed.
inline constexpr std::size_t paletteSize = 97;

// Every palette entry in declaration order; three-float entries get alpha 1.
const std::array<ColorA, paletteSize>& paletteColours();

} // namespace gm
