/*
 * Checks that the model learns an element's image id only through an installed function, which
 * gives -1 for a solid element.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ImgTestSupport.h"
#include "effects/ImgElement.h"
#include "effects/ModelHooks.h"
#include "effects/ZoSolidElement.h"
#include "model/ElementImageId.h"

using namespace imgtest;

TEST_F(ImageStoreTest, ModelSeesThePictureOfImageElementsOnlyOnceHooksAreInstalled) {
    const int id = add(solid(4, 2, 10, 20, 30));
    gm::ImgElement image(id, false, &store, 1.0f, 0.0f);
    gm::ZoSolidElement solidElement;

    // Clears whatever an earlier test in this process may have installed.
    gm::setElementImageIdFunction(nullptr);
    EXPECT_EQ(gm::elementImageId(image), -1);

    gm::installModelHooks();
    EXPECT_EQ(gm::elementImageId(image), id);
    EXPECT_EQ(gm::elementImageId(solidElement), -1);
}
