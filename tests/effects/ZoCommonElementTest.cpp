// What the six effect kinds share: process-wide defaults, clones, sameness and change commits.
#include <gtest/gtest.h>

#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"

using namespace gm;

namespace {

// Per kind: its type code and a parameter edit that must count as a change.
template <typename T> struct Kind;
// The general template has no body, so a kind listed in Kinds without its own specialisation fails
// to compile.
template <> struct Kind<ZoSolidElement> {
    static constexpr ElementType type = solidElement;
    static void edit(ZoSolidElement& e) { e.setColor(Color(0.1f, 0.2f, 0.3f)); }
};
template <> struct Kind<ZoGradientElement> {
    static constexpr ElementType type = gradientElement;
    // Only the end colour changes, so sameness must look at that one too.
    static void edit(ZoGradientElement& e) { e.setColors(e.getColorStart(), Color(0.3f)); }
};
template <> struct Kind<ZoFlashElement> {
    static constexpr ElementType type = flashElement;
    // Steps from the current value, so the edit does not depend on the default.
    static void edit(ZoFlashElement& e) { e.setDuty(e.getDuty() + 1); }
};
template <> struct Kind<ZoRainbowElement> {
    static constexpr ElementType type = rainbowElement;
    static void edit(ZoRainbowElement& e) { e.setPeriod(e.getPeriod() + 1); }
};
template <> struct Kind<ZoDotsElement> {
    static constexpr ElementType type = dotsElement;
    static void edit(ZoDotsElement& e) { e.setSpacing(e.getSpacing() + 1.5); }
};
template <> struct Kind<ZoPulseElement> {
    static constexpr ElementType type = pulseElement;
    static void edit(ZoPulseElement& e) { e.setPeriod(e.getPeriod() + 10); }
};

template <typename T>
class ZoCommon : public ::testing::Test {};

using Kinds = ::testing::Types<ZoSolidElement, ZoGradientElement, ZoFlashElement, ZoRainbowElement, ZoDotsElement,
                               ZoPulseElement>;
// The four TYPED_TESTs below run once per listed kind, 24 runs in all.
TYPED_TEST_SUITE(ZoCommon, Kinds);

} // namespace

TYPED_TEST(ZoCommon, DefaultIsOneObjectForTheWholeRun) {
    const auto first = TypeParam::getDefault();
    ASSERT_TRUE(first);
    // Compares pointers, so an equal but newly made default would fail.
    EXPECT_EQ(first, TypeParam::getDefault());
    EXPECT_EQ(first->getType(), Kind<TypeParam>::type);
    EXPECT_FALSE(first->isTemplate());
    // Edits through the pointer are what every later caller sees.
    first->setSpacing(first->getSpacing());
    EXPECT_TRUE(TypeParam::getDefault()->isSameAs(*first));
}

TYPED_TEST(ZoCommon, ConstructorsLeaveAFreshElement) {
    TypeParam e;
    EXPECT_EQ(e.getType(), Kind<TypeParam>::type);
    EXPECT_FALSE(e.isTemplate());
    EXPECT_FALSE(e.isSelected());
    EXPECT_FALSE(e.isMain());
    EXPECT_FALSE(e.getLockSizing());
    // Nothing has been drawn yet, so both the buffer and its contents are still to be made.
    EXPECT_TRUE(e.isRecreateFbo());
    EXPECT_TRUE(e.isRenderPending());
    EXPECT_TRUE(e.getListeners().empty());
    EXPECT_EQ(e.getFboSize().y, 200);
}

// The clone takes over times and parameters, but not the template flag, and is marked to build its
// own buffer. Sameness is asked in both directions, since each object runs its own check.
TYPED_TEST(ZoCommon, CloneIsTheSameAndMakesItsOwnPreview) {
    auto original = std::make_shared<TypeParam>();
    original->setTemplate(true);
    original->setTimes(100, 900);
    const AbstractElementRef copy = original->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, original);
    EXPECT_TRUE(copy->isSameAs(original));
    EXPECT_TRUE(original->isSameAs(copy));
    EXPECT_FALSE(copy->isTemplate());
    EXPECT_TRUE(copy->isRecreateFbo());
    EXPECT_EQ(copy->getStartTime(), 100);
    EXPECT_EQ(copy->getEndTime(), 900);
    EXPECT_EQ(copy->getType(), Kind<TypeParam>::type);

    // Times do not count; parameters do.
    copy->moveTo(5000);
    EXPECT_TRUE(copy->isSameAs(original));
    // Shares ownership with copy, so the edit shows through both pointers.
    auto edited = std::static_pointer_cast<TypeParam>(copy);
    Kind<TypeParam>::edit(*edited);
    EXPECT_FALSE(copy->isSameAs(original));
    // An empty reference is a valid question, and the answer is no.
    EXPECT_FALSE(copy->isSameAs(AbstractElementRef()));
}

TYPED_TEST(ZoCommon, CommitReportsEachChangeOnceAndRunsListenersOnce) {
    TypeParam e;
    // The result is ignored because it differs by kind and colour: a coloured solid reports a
    // change here, a black one does not.
    e.commitChanges(); // settles what a new element may report
    EXPECT_FALSE(e.commitChanges());
    int a = 0, b = 0;
    e.addListener([&] { ++a; });
    e.addListener([&] { ++b; });

    // A move counts for a commit, though it does not count for isSameAs().
    e.moveTo(250);
    EXPECT_TRUE(e.commitChanges());
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(e.commitChanges());
    // The counter stays at 1: a commit that finds nothing new runs no listener.
    EXPECT_EQ(a, 1);

    Kind<TypeParam>::edit(e);
    EXPECT_TRUE(e.commitChanges());
    EXPECT_EQ(a, 2);
    EXPECT_FALSE(e.commitChanges());
}

TEST(ZoCommonKinds, DifferentKindsAreNeverTheSame) {
    const AbstractElementRef all[] = {std::make_shared<ZoSolidElement>(), std::make_shared<ZoGradientElement>(),
                                      std::make_shared<ZoFlashElement>(), std::make_shared<ZoRainbowElement>(),
                                      std::make_shared<ZoDotsElement>(), std::make_shared<ZoPulseElement>()};
    // All 36 ordered pairs are tried. x == y compares pointers, so only the six pairs of an
    // element with itself may be the same.
    for (const auto& x : all)
        for (const auto& y : all) EXPECT_EQ(x->isSameAs(y), x == y) << x->getType() << " " << y->getType();
}

TEST(ZoCommonKinds, NewSolidReportsItsColourAtTheFirstCommit) {
    ZoSolidElement coloured(Color(0.2f, 0.4f, 0.6f));
    // The committed colour starts as black whatever the constructor was given. That is why a black
    // solid has nothing to report at its first commit.
    EXPECT_EQ(coloured.getCommittedColor(), Color(0.0f));
    EXPECT_TRUE(coloured.commitChanges());
    EXPECT_EQ(coloured.getCommittedColor(), Color(0.2f, 0.4f, 0.6f));
    ZoSolidElement black(Color(0.0f));
    EXPECT_FALSE(black.commitChanges());
}

TEST(ZoCommonKinds, StartAndEndColours) {
    const Color a(0.1f, 0.2f, 0.3f), b(0.4f, 0.5f, 0.6f);
    ZoGradientElement gradient(a, b);
    EXPECT_EQ(gradient.getStartColor(), a);
    EXPECT_EQ(gradient.getEndColor(), b);
    ZoFlashElement flash(a, b, 50, 100);
    EXPECT_EQ(flash.getStartColor(), a);
    // Flash gives its first colour at both ends, so b does not appear. Rainbow gives black at
    // both, whatever a is.
    EXPECT_EQ(flash.getEndColor(), a);
    ZoRainbowElement rainbow(a, 100);
    EXPECT_EQ(rainbow.getStartColor(), Color(0.0f));
    EXPECT_EQ(rainbow.getEndColor(), Color(0.0f));
    ZoPulseElement pulse(b, 30);
    EXPECT_EQ(pulse.getEndColor(), b);
}
