/*
 * Checks that a shadow made for a card lives as a sibling in the card's parent and is destroyed
 * with whichever of the two goes first.
 */
#include "ui/cast_shadow.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace quillon;

TEST(CastShadow, GoesWithItsCardOrWithTheParentTheyShare)
{
    for (const bool cardFirst : { true, false }) {
        SCOPED_TRACE(cardFirst ? "the card goes first" : "the parent goes first");
        auto parent = std::make_unique<QWidget>();
        auto* card = new QWidget(parent.get());
        card->setGeometry(20, 20, 100, 60);
        QPointer<CastShadow> shadow = new CastShadow(*card, 12, [] { return 0.5; });
        parent->show();
        ASSERT_EQ(shadow->parentWidget(), parent.get());
        EXPECT_TRUE(shadow->geometry().contains(card->geometry()));
        if (cardFirst) {
            // Deleting the card must take the shadow at once, as no events run before the check.
            delete card;
            EXPECT_TRUE(shadow.isNull());
            EXPECT_TRUE(parent->findChildren<CastShadow*>().isEmpty());
        } else {
            parent.reset();
            EXPECT_TRUE(shadow.isNull());
        }
    }
}
