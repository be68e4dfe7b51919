/*
 * Gathers the separately declared palette colours into one array, so that they can be reached by
 * index. Colours without an alpha pass through opaque(), while those declared with one go in as
 * they are. The array is built on the first call and shared by later ones.
 */
#include "core/Palette.h"

namespace gm {

namespace {
// Gives a three-float colour the alpha the array's element type needs.
ColorA opaque(const Color& c) { return ColorA(c, 1.0f); }
} // namespace

// The position in this list is the index callers see: colHueRed is 0, colTransparent 63 and
// colDefaultElementB 96. An entry put in before colTransparent would move it to 64 and shift
// everything after it, so the order here must follow the numbered groups in the header. The list
// and paletteSize change together; one entry more than paletteSize does not compile.
const std::array<ColorA, paletteSize>& paletteColours() {
    static const std::array<ColorA, paletteSize> all = {
        opaque(colHueRed), opaque(colHueOrange), opaque(colHueYellow), opaque(colHueChartreuse),
        opaque(colHueGreen), opaque(colHueSpring), opaque(colHueCyan), opaque(colHueAzure),
        opaque(colHueBlue), opaque(colHueViolet), opaque(colHueMagenta), opaque(colHueRose),
        opaque(colBlack), opaque(colWhite), opaque(colWhiteText), opaque(colLightGrey), opaque(colBlackText),
        opaque(colBlue), opaque(colBlueDark), opaque(colBlueBright), opaque(colPink), opaque(colPinkLight),
        opaque(colGrey08), opaque(colGrey12), opaque(colGrey16), opaque(colGreyBlue), opaque(colGreyLight),
        opaque(colYellowLight), opaque(colCyan), opaque(colYellowPale), opaque(colGreen), opaque(colRed),
        opaque(colAmber), opaque(colPurple),
        opaque(colTimelineBackground), opaque(colGrey11), opaque(colGrey14), opaque(colLaneOdd),
        opaque(colLaneEven), opaque(colGrey38), opaque(colGrey33), opaque(colGrey30),
        opaque(colBlueShade1), opaque(colBlueShade2), opaque(colBlueShade3),
        opaque(colPurpleShade1), opaque(colPurpleShade2), opaque(colPurpleShade3),
        opaque(colTealShade1), opaque(colTealShade2), opaque(colTealShade3),
        opaque(colOrangeShade1), opaque(colOrangeShade2), opaque(colOrangeShade3),
        opaque(colPlum), opaque(colPlumDark), opaque(colSlate), opaque(colSlateDark), opaque(colTeal),
        opaque(colTealLight), opaque(colTealDark), opaque(colSkyBlue), opaque(colSkyBlueLight),
        colTransparent, opaque(colShadow), colShade50, colWhite30, colAmberGlow, colPink50, colWhiteClear,
        opaque(colGrey10), colShade20, opaque(colGrey20), opaque(colAccent), opaque(colGrey30Alt),
        opaque(colGrey20Alt), opaque(colGreyLightAlt), opaque(colWhiteAlt), opaque(colHover),
        opaque(colGrey10Alt), colGreyLightOpaque, opaque(colFocus), colBlue30,
        opaque(colGrey22), opaque(colGrey44), opaque(colGrey66), opaque(colGrey355), opaque(colGrey44Alt),
        opaque(colGreyBlue21), opaque(colGreyBlue19),
        opaque(colNeonPink), opaque(colNeonBlue), opaque(colNeonGreen), opaque(colNeonOrange),
        opaque(colGrey345), opaque(colDefaultElementA), opaque(colDefaultElementB),
    };
    // The array is a function static, so the reference stays valid after the call.
    return all;
}

} // namespace gm
