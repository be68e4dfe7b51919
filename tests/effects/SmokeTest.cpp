#include <gtest/gtest.h>
// Keeps the suite non-empty until the folder's first real tests land; delete it then.
TEST(EffectsSuite, Builds) { SUCCEED(); }
