/*
 * Draws small pictures with the GL wrapper objects in a test context and compares the pixels read
 * back, chiefly to pin down orientation: row 0 is the top in surfaces, drawing coordinates and
 * texture areas alike. Most drawing goes through FboDraw, which redirects output to a frame buffer
 * for one block, and fillRect, which sets up and draws a quad with a given program. Other tests
 * cover rejected sizes, shader errors, uniforms, buffer bounds and objects that outlive their
 * context. Many end by checking that no GL error is pending.
 */
#include "platform/GlDraw.h"
#include "platform/GlScoped.h"
#include "platform/MatrixStack.h"
#include "support/GlTestContext.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Location 0 has to match the attribute index that fillRect sets up.
const char* kColorVertex = R"(#version 330
layout(location = 0) in vec2 position;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * vec4(position, 0.0, 1.0); }
)";
const char* kColorFragment = R"(#version 330
uniform vec4 uColor;
out vec4 FragColor;
void main() { FragColor = uColor; }
)";

struct Rgba {
    uint8_t r, g, b, a;
};

// A surface without alpha has no fourth byte to read; it counts as opaque, so RGB and RGBA results
// can share expectations.
Rgba pixelOf(const Surface8u& s, int x, int y) {
    const uint8_t* p = s.pixel(x, y);
    return {p[0], p[1], p[2], s.hasAlpha() ? p[3] : uint8_t(255)};
}

::testing::AssertionResult hasPixel(const Surface8u& s, int x, int y, Rgba want) {
    Rgba got = pixelOf(s, x, y);
    if (got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g)
                                         << "," << int(got.b) << "," << int(got.a) << " instead of " << int(want.r)
                                         << "," << int(want.g) << "," << int(want.b) << "," << int(want.a);
}

// Draws into an fbo with drawing coordinates in its pixels, origin at the upper left,
// the way the application's frame-buffer scope does.
class FboDraw {
public:
    explicit FboDraw(const FboRef& fbo)
        : mFramebuffer(fbo), mViewport(0, 0, fbo->getWidth(), fbo->getHeight()) {
        // The body runs after all members are constructed, so mMatrices has already pushed and
        // these window matrices vanish with its pop.
        MatrixStack::get().setMatricesWindow(fbo->getSize());
    }

private:
    // Members are destroyed in reverse order: the matrices go back first, then the viewport, then
    // the frame buffer binding.
    ScopedFramebuffer mFramebuffer;
    ScopedViewport mViewport;
    ScopedMatrices mMatrices;
};

void fillRect(const GlslProgRef& prog, glm::vec2 a, glm::vec2 b, glm::vec4 color) {
    // Corners in strip order: upper left, lower left, upper right, lower right. The two triangles
    // share the middle pair.
    const float v[8] = {a.x, a.y, a.x, b.y, b.x, a.y, b.x, b.y};
    // The vertex array must be bound before the attribute is described, because the description is
    // stored in it.
    GlVaoRef vao = GlVao::create();
    ScopedVao boundVao(vao);
    GlBufferRef buffer = GlBuffer::create(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    ScopedBuffer boundBuffer(buffer);
    // The attribute captures whichever buffer is bound to GL_ARRAY_BUFFER at this moment, so the
    // buffer guard has to come first.
    GlVao::floatAttrib(0, 2, 2 * sizeof(float), 0);
    ScopedGlslProg bound(prog);
    // A program lacking one of these uniforms can still be drawn with: uniform() then returns
    // false, which is ignored here. Some tests below rely on this.
    prog->uniform("uMvp", MatrixStack::get().getModelViewProjection());
    prog->uniform("uColor", color);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

class GlObjects : public ::testing::Test {
protected:
    // Made anew for each test and destroyed after the test body, so GL objects local to the body
    // are released while their context still exists.
    lwtest::GlTestContext context;
};

} // namespace

TEST_F(GlObjects, FrameBufferReadsBackUprightPixelForPixel) {
    // Unequal sides make a mix-up of width and height visible.
    FboRef fbo = Fbo::create(4, 3);
    GlslProgRef prog = GlslProg::create(kColorVertex, kColorFragment, "colour");
    {
        FboDraw draw(fbo);
        glClearColorDepth({0.0f, 0.0f, 1.0f, 1.0f});
        // Red over the top row's left half, green over the bottom-right pixel.
        fillRect(prog, {0, 0}, {2, 1}, {1, 0, 0, 1});
        // Covers column 3, row 2 only. Together with the red pair at the top left, the picture has
        // no symmetry that could hide a flip.
        fillRect(prog, {3, 2}, {4, 3}, {0, 1, 0, 1});
    }
    // GL counts rows from the bottom, while the surface must have the top row first; red is
    // therefore expected at y == 0.
    Surface8u rgba = fbo->readPixels8u();
    ASSERT_EQ(rgba.getWidth(), 4);
    ASSERT_EQ(rgba.getHeight(), 3);
    ASSERT_TRUE(rgba.hasAlpha());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            Rgba want{0, 0, 255, 255};
            if (y == 0 && x < 2) want = {255, 0, 0, 255};
            if (y == 2 && x == 3) want = {0, 255, 0, 255};
            EXPECT_TRUE(hasPixel(rgba, x, y, want));
        }
    Surface8u rgb = fbo->readPixels8u(false);
    EXPECT_FALSE(rgb.hasAlpha());
    EXPECT_TRUE(hasPixel(rgb, 0, 0, {255, 0, 0, 255}));
    EXPECT_TRUE(hasPixel(rgb, 3, 2, {0, 255, 0, 255}));
    EXPECT_EQ(glTakeErrors(), "");
}

TEST_F(GlObjects, SurfaceTextureDrawsUprightIntoAFrameBuffer) {
    for (bool alpha : {true, false}) {
        // Every pixel distinct, so any flip or shift shows.
        Surface8u picture(3, 2, alpha);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) picture.setPixel(x, y, uint8_t(40 * x + 10), uint8_t(100 * y + 20), 200, 255);
        // Nearest filtering at one texel per pixel keeps the values exact, so whole surfaces can
        // be compared. Pixel (2, 1), for instance, must come back as (90, 120, 200).
        Texture2dRef texture = Texture2d::create(picture, TextureFormat().filter(GL_NEAREST));
        EXPECT_EQ(texture->getInternalFormat(), GLenum(alpha ? GL_RGBA8 : GL_RGB8));
        FboRef fbo = Fbo::create(3, 2);
        {
            FboDraw draw(fbo);
            glClearColorDepth({0, 0, 0, 0});
            drawTexture(texture, {0, 0}, {3, 2});
        }
        // Reading with the picture's own channel count makes the two surfaces comparable with ==.
        EXPECT_EQ(fbo->readPixels8u(alpha), picture) << (alpha ? "RGBA" : "RGB");
    }
    EXPECT_EQ(glTakeErrors(), "");
}

TEST_F(GlObjects, FrameBufferTextureShowsUprightWhenDrawnAgain) {
    FboRef first = Fbo::create(2, 2);
    GlslProgRef prog = GlslProg::create(kColorVertex, kColorFragment, "colour");
    {
        FboDraw draw(first);
        glClearColorDepth({0, 0, 0, 1});
        // Only the upper left pixel is white, so a vertical flip in the second drawing would move
        // it to the lower left.
        fillRect(prog, {0, 0}, {1, 1}, {1, 1, 1, 1});
    }
    FboRef second = Fbo::create(2, 2);
    {
        FboDraw draw(second);
        // The second frame buffer isn't cleared, because the drawn texture covers all of it.
        drawTexture(first->getColorTexture(), {0, 0}, {2, 2});
    }
    EXPECT_EQ(second->readPixels8u(), first->readPixels8u());
    // Equality alone would also hold for two equally wrong pictures; this fixes where the white
    // pixel belongs.
    EXPECT_TRUE(hasPixel(second->readPixels8u(), 0, 0, {255, 255, 255, 255}));
}

TEST_F(GlObjects, AreaTexCoordsCountRowsFromTheTop) {
    Surface8u picture(2, 2, true);
    picture.setPixel(0, 0, 255, 0, 0);
    picture.setPixel(1, 0, 0, 255, 0);
    picture.setPixel(0, 1, 0, 0, 255);
    picture.setPixel(1, 1, 255, 255, 0);
    Texture2dRef texture = Texture2d::create(picture, TextureFormat().filter(GL_NEAREST));
    // The result is (left u, top v, right u, bottom v) with v = 1 - y / height. For the area (1,
    // 0)-(2, 1) of this 2 x 2 texture, u runs from 1/2 to 1 and v from 1 down to 1/2.
    EXPECT_EQ(texture->getAreaTexCoords(0, 0, 2, 2), glm::vec4(0, 1, 1, 0));
    EXPECT_EQ(texture->getAreaTexCoords(1, 0, 2, 1), glm::vec4(0.5f, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(texture->getAreaTexCoords(PixelArea(0, 1, 1, 2)), glm::vec4(0.0f, 0.5f, 0.5f, 0.0f));

    // The texel area (x, y)-(x+1, y+1) drawn over a 1x1 frame buffer is picture pixel (x, y).
    const char* vertex = R"(#version 330
layout(location = 0) in vec2 position;
uniform vec4 uUv;
out vec2 vUv;
void main() {
    vUv = vec2(mix(uUv.x, uUv.z, position.x), mix(uUv.y, uUv.w, position.y));
    gl_Position = vec4(position.x * 2.0 - 1.0, 1.0 - position.y * 2.0, 0.0, 1.0);
}
)";
    const char* fragment = R"(#version 330
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 FragColor;
void main() { FragColor = texture(uTexture, vUv); }
)";
    // This vertex shader places the unit square itself: position (0, 0) lands at clip (-1, 1), the
    // upper left, where the top v applies.
    GlslProgRef prog = GlslProg::create(vertex, fragment, "area");
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            FboRef fbo = Fbo::create(1, 1);
            {
                FboDraw draw(fbo);
                ScopedTextureBind bind(texture, 0);
                // The uniform is set while the program isn't bound; fillRect binds it only later.
                EXPECT_TRUE(prog->uniform("uUv", texture->getAreaTexCoords(x, y, x + 1, y + 1)));
                // The single fragment samples the middle of the area. For pixel (1, 0) that is
                // (0.75, 0.75), inside the upper right texel. The empty colour has no effect, as
                // the program has no uColor.
                fillRect(prog, {0, 0}, {1, 1}, {});
            }
            const uint8_t* p = picture.pixel(x, y);
            EXPECT_TRUE(hasPixel(fbo->readPixels8u(), 0, 0, {p[0], p[1], p[2], p[3]})) << "area of " << x << "," << y;
        }
}

TEST_F(GlObjects, WrapModesDecideAreasBeyondTheTexture) {
    Surface8u picture(2, 1, true);
    picture.setPixel(0, 0, 255, 0, 0);
    picture.setPixel(1, 0, 0, 255, 0);
    // The quad is four pixels wide, so position.x / 4 makes the blend between the area's ends run
    // from 0 to 1.
    const char* vertex = R"(#version 330
layout(location = 0) in vec2 position;
uniform mat4 uMvp;
uniform vec4 uUv;
out vec2 vUv;
void main() {
    vUv = vec2(mix(uUv.x, uUv.z, position.x / 4.0), mix(uUv.y, uUv.w, position.y));
    gl_Position = uMvp * vec4(position, 0.0, 1.0);
}
)";
    const char* fragment = R"(#version 330
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
out vec4 FragColor;
void main() { FragColor = texture(uTexture, vUv); }
)";
    GlslProgRef prog = GlslProg::create(vertex, fragment, "wrap");
    // Each row lists the four output pixels from left to right for one wrap mode.
    struct Case {
        GLenum wrap;
        Rgba expected[4];
    } cases[] = {
        {GL_REPEAT, {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}}},
        {GL_CLAMP_TO_EDGE, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}}},
    };
    for (const Case& c : cases) {
        Texture2dRef texture =
            Texture2d::create(picture, TextureFormat().filter(GL_NEAREST).wrapHorizontal(c.wrap));
        FboRef fbo = Fbo::create(4, 1);
        {
            FboDraw draw(fbo);
            ScopedTextureBind bind(texture, 0);
            // Four texels of a two-texel texture give u from 0 to 2. Output pixel 2 samples u =
            // 1.25, which repeats to 0.25 (red) but clamps to the last texel (green).
            prog->uniform("uUv", texture->getAreaTexCoords(0, 0, 4, 1));
            fillRect(prog, {0, 0}, {4, 1}, {});
        }
        Surface8u out = fbo->readPixels8u();
        for (int x = 0; x < 4; ++x) EXPECT_TRUE(hasPixel(out, x, 0, c.expected[x])) << "wrap " << c.wrap;
    }
}

TEST_F(GlObjects, TextureUpdateReplacesPixelsAndSize) {
    Surface8u small(1, 1, true);
    small.setPixel(0, 0, 1, 2, 3, 4);
    Texture2dRef texture = Texture2d::create(small, TextureFormat().filter(GL_NEAREST));
    Surface8u bigger(2, 3, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) bigger.setPixel(x, y, uint8_t(x * 100), uint8_t(y * 80), 50, 255);
    // The new picture differs in both dimensions, so the same texture object needs storage of
    // another size as well as new pixels.
    texture->update(bigger);
    EXPECT_EQ(texture->getSize(), glm::ivec2(2, 3));
    FboRef fbo = Fbo::create(2, 3);
    {
        FboDraw draw(fbo);
        drawTexture(texture, {0, 0}, {2, 3});
    }
    EXPECT_EQ(fbo->readPixels8u(), bigger);
}

TEST_F(GlObjects, TextureUpdateOfTheSameSizeReplacesPixels) {
    // Odd widths give rows that are not four-byte aligned; an RGB surface reads back opaque.
    for (bool alpha : {true, false}) {
        Surface8u first(3, 2, alpha), second(3, 2, alpha);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                first.setPixel(x, y, 10, 20, 30, 255);
                // No pixel equals the uniform first picture, so a skipped or partial upload shows.
                // Pixel (2, 1) becomes (200, 90, 100).
                second.setPixel(x, y, uint8_t(x * 100), uint8_t(y * 90), uint8_t(200 - x * 50), 255);
            }
        Texture2dRef texture = Texture2d::create(first, TextureFormat().filter(GL_NEAREST));
        // With GL's default unpack alignment of 4, a 9-byte RGB row would be read as 12 bytes and
        // the second row would come out shifted.
        texture->update(second);
        EXPECT_EQ(texture->getSize(), glm::ivec2(3, 2));
        FboRef fbo = Fbo::create(3, 2);
        {
            FboDraw draw(fbo);
            drawTexture(texture, {0, 0}, {3, 2});
        }
        // This reads back with alpha even for the RGB texture, so the comparison goes pixel by
        // pixel instead of surface against surface.
        Surface8u out = fbo->readPixels8u();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_TRUE(hasPixel(out, x, y, {uint8_t(x * 100), uint8_t(y * 90), uint8_t(200 - x * 50), 255}))
                    << "alpha " << alpha << " at " << x << "," << y;
    }
    EXPECT_EQ(glTakeErrors(), "");
}

TEST_F(GlObjects, RejectsSizesTheDriverCannotHold) {
    int limit = glMaxTextureSize();
    // The oversize case below needs a real limit; with 0, limit + 1 would be a legal width.
    ASSERT_GT(limit, 0);
    EXPECT_THROW(Texture2d::create(0, 4), std::invalid_argument);
    EXPECT_THROW(Texture2d::create(4, -1), std::invalid_argument);
    EXPECT_THROW(Texture2d::create(limit + 1, 1), std::invalid_argument);
    // A default-constructed surface has no pixels and is refused like a zero size.
    EXPECT_THROW(Texture2d::create(Surface8u()), std::invalid_argument);
    EXPECT_THROW(Fbo::create(0, 0), std::invalid_argument);
    // GL itself knows this format, but the wrapper refuses it.
    EXPECT_THROW(Texture2d::create(2, 2, TextureFormat().internal(GL_R32F)), std::invalid_argument);
    // A depth buffer exists only when the format asks for one.
    EXPECT_FALSE(Fbo::create(8, 8)->hasDepthBuffer());
    EXPECT_TRUE(Fbo::create(8, 8, FboFormat().depth(true))->hasDepthBuffer());
    // The refusals must come as exceptions alone and leave no error for later code to pick up.
    EXPECT_EQ(glTakeErrors(), "");
}

TEST_F(GlObjects, DepthBufferTakesPartInDrawing) {
    // With the depth test on, a nearer quad drawn first hides a farther one drawn later;
    // this needs the frame buffer's depth attachment.
    const char* vertex = R"(#version 330
layout(location = 0) in vec2 position;
uniform mat4 uMvp;
uniform float uDepth;
void main() { gl_Position = vec4((uMvp * vec4(position, 0.0, 1.0)).xy, uDepth, 1.0); }
)";
    const char* fragment = R"(#version 330
uniform vec4 uColor;
out vec4 FragColor;
void main() { FragColor = uColor; }
)";
    GlslProgRef prog = GlslProg::create(vertex, fragment, "depth");
    FboRef fbo = Fbo::create(2, 2, FboFormat().depth(true));
    {
        FboDraw draw(fbo);
        // Depth writing has to be on before the clear, because the depth mask also applies to
        // glClear.
        ScopedDepth depth(true, true);
        glClearColorDepth({0, 0, 0, 1});
        // The shader passes this through as clip z with w = 1, so -0.5 becomes window depth 0.25
        // and the later 0.5 becomes 0.75, which fails GL's default less-than test. fillRect
        // doesn't touch uDepth, so the value stays for the draw.
        prog->uniform("uDepth", -0.5f);
        fillRect(prog, {0, 0}, {2, 2}, {1, 0, 0, 1});
        prog->uniform("uDepth", 0.5f);
        fillRect(prog, {0, 0}, {2, 2}, {0, 1, 0, 1});
    }
    EXPECT_TRUE(hasPixel(fbo->readPixels8u(), 1, 1, {255, 0, 0, 255}));
}

TEST_F(GlObjects, ShaderErrorsNameTheStageAndCarryTheLog) {
    try {
        // The unknown identifier should turn up in the driver's log, which lets the test check
        // that the log reached the exception text.
        GlslProg::create(kColorVertex, "#version 330\nvoid main() { undeclared = 1.0; }\n", "broken");
        // FAIL() returns from the test, so a shader accepted by mistake ends it here.
        FAIL() << "no exception";
    } catch (const GlslProgException& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("Fragment shader of broken failed to compile: "), std::string::npos) << what;
        EXPECT_NE(what.find("undeclared"), std::string::npos) << what;
    }
    try {
        // The semicolon after vec4(0.0) is missing on purpose.
        GlslProg::create("#version 330\nvoid main() { gl_Position = vec4(0.0) }\n", kColorFragment, "typo");
        FAIL() << "no exception";
    } catch (const GlslProgException& e) {
        EXPECT_NE(std::string(e.what()).find("Vertex shader of typo failed to compile: "), std::string::npos);
    }
    // Both stages compile, but the fragment stage calls a function nobody defines.
    const char* fragmentWithoutBody = R"(#version 330
out vec4 FragColor;
vec4 shade();
void main() { FragColor = shade(); }
)";
    try {
        // A declared function without a body is legal within one stage; only linking needs the
        // definition, so the error must name the program and not a stage.
        GlslProg::create(kColorVertex, fragmentWithoutBody, "unlinked");
        FAIL() << "no exception";
    } catch (const GlslProgException& e) {
        EXPECT_NE(std::string(e.what()).find("Program unlinked failed to link: "), std::string::npos) << e.what();
    }
    EXPECT_EQ(glTakeErrors(), "");
}

TEST_F(GlObjects, ProgramsLoadFromTheAssetFolder) {
    lwtest::TempDir assets;
    lwtest::writeFile(assets / "flat.vert", kColorVertex);
    lwtest::writeFile(assets / "flat.frag", kColorFragment);
    const char* old = getenv("LUMAWEAVE_ASSETS");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("LUMAWEAVE_ASSETS", assets.path().c_str(), 1);

    GlslProgRef prog = GlslProg::createFromAssets("flat.vert", "flat.frag");
    EXPECT_GE(prog->getUniformLocation("uColor"), 0);
    // GL reports -1 for a name that isn't an active uniform, and uniform() turns that into false
    // instead of raising a GL error.
    EXPECT_EQ(prog->getUniformLocation("uNothing"), -1);
    EXPECT_FALSE(prog->uniform("uNothing", 1.0f));
    try {
        GlslProg::createFromAssets("flat.vert", "missing.frag");
        FAIL() << "no exception";
    } catch (const GlslProgException& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot read shader asset"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("missing.frag"), std::string::npos);
    }
    // An unset variable is distinct from an empty one, so it is removed again, not set to "". The
    // program is already built and no longer needs the folder.
    if (old) setenv("LUMAWEAVE_ASSETS", saved.c_str(), 1);
    else unsetenv("LUMAWEAVE_ASSETS");

    // The uniforms set outside a bind reach the draw.
    FboRef fbo = Fbo::create(1, 1);
    {
        FboDraw draw(fbo);
        fillRect(prog, {0, 0}, {1, 1}, {0.0f, 0.5f, 1.0f, 1.0f});
    }
    Rgba p = pixelOf(fbo->readPixels8u(), 0, 0);
    EXPECT_EQ(p.r, 0);
    // 0.5 * 255 = 127.5 may be stored as 127 or 128.
    EXPECT_NEAR(p.g, 128, 1);
    EXPECT_EQ(p.b, 255);
}

TEST_F(GlObjects, UniformArraysSetEveryElement) {
    const char* fragment = R"(#version 330
uniform float uWeights[3];
uniform int uPick;
out vec4 FragColor;
void main() { FragColor = vec4(uWeights[0], uWeights[1], uWeights[2], uPick == 7 ? 1.0 : 0.0); }
)";
    // The weights become red, green and blue, and alpha is 1 only if the integer arrived as 7, so
    // one pixel shows all four values.
    GlslProgRef prog = GlslProg::create(kColorVertex, fragment, "arrays");
    const float weights[3] = {1.0f, 0.0f, 1.0f};
    // The array is set by its plain name and a count. Had only the first element arrived, blue
    // would be 0.
    EXPECT_TRUE(prog->uniform("uWeights", weights, 3));
    EXPECT_TRUE(prog->uniform("uPick", 7));
    FboRef fbo = Fbo::create(1, 1);
    {
        FboDraw draw(fbo);
        ScopedGlslProg bound(prog);
        const float v[8] = {0, 0, 0, 1, 1, 0, 1, 1};
        GlVaoRef vao = GlVao::create();
        ScopedVao boundVao(vao);
        GlBufferRef buffer = GlBuffer::create(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
        ScopedBuffer boundBuffer(buffer);
        GlVao::floatAttrib(0, 2, 2 * sizeof(float), 0);
        prog->uniform("uMvp", MatrixStack::get().getModelViewProjection());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    EXPECT_TRUE(hasPixel(fbo->readPixels8u(), 0, 0, {255, 0, 255, 255}));
}

TEST_F(GlObjects, BufferSubDataStaysInsideTheBuffer) {
    GlBufferRef buffer = GlBuffer::create(GL_ARRAY_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
    const uint8_t bytes[16] = {};
    EXPECT_NO_THROW(buffer->bufferSubData(0, 16, bytes));
    // 8 + 8 = 16 ends exactly at the buffer's end, which is allowed; 8 + 9 = 17 is not.
    EXPECT_NO_THROW(buffer->bufferSubData(8, 8, bytes));
    EXPECT_THROW(buffer->bufferSubData(8, 9, bytes), std::out_of_range);
    // An offset past the end is refused even when there is nothing to copy.
    EXPECT_THROW(buffer->bufferSubData(17, 0, bytes), std::out_of_range);
    EXPECT_EQ(buffer->getSize(), 16u);
}

TEST(GlObjectsWithoutContext, ObjectsOutlivingTheirContextAreDroppedQuietly) {
    // Declared outside the block so that they outlive the context created inside it.
    Texture2dRef texture;
    FboRef fbo;
    GlslProgRef prog;
    uint64_t token = 0;
    {
        lwtest::GlTestContext context;
        // The token identifies this context and has to be taken while it is current.
        token = glContextToken();
        texture = Texture2d::create(4, 4);
        fbo = Fbo::create(4, 4);
        prog = GlslProg::create(kColorVertex, kColorFragment, "late");
    }
    EXPECT_FALSE(glContextAlive(token));
    // Zero means that no context is current.
    EXPECT_EQ(glContextToken(), 0u);
    // The context is gone: releasing must not call into GL (that would abort).
    texture.reset();
    fbo.reset();
    prog.reset();
}

TEST(GlObjectsWithoutContext, ObjectsOfAGoneContextLeaveTheNextContextsObjectsAlone) {
    Texture2dRef oldTexture;
    FboRef oldFbo;
    GlslProgRef oldProg;
    {
        lwtest::GlTestContext context;
        oldTexture = Texture2d::create(4, 4);
        oldFbo = Fbo::create(4, 4);
        oldProg = GlslProg::create(kColorVertex, kColorFragment, "old");
    }
    // The second context must be current before the old objects are released. Checking merely that
    // some context exists would then not be enough; each object has to recognise that its own is
    // gone.
    lwtest::GlTestContext context;
    const Texture2dRef texture = Texture2d::create(4, 4);
    const FboRef fbo = Fbo::create(4, 4);
    const GlslProgRef prog = GlslProg::create(kColorVertex, kColorFragment, "new");
    // A fresh context hands out the same names again; deleting the old objects' names now
    // would delete these.
    oldTexture.reset();
    oldFbo.reset();
    oldProg.reset();
    // These queries return false for a deleted name, so they reveal whether releasing the old
    // objects hit the new ones.
    EXPECT_TRUE(glIsTexture(texture->getId()));
    EXPECT_TRUE(glIsFramebuffer(fbo->getId()));
    EXPECT_TRUE(glIsProgram(prog->getHandle()));
    EXPECT_EQ(glTakeErrors(), "");
}
