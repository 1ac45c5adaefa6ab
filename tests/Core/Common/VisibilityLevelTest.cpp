/*
 * Checks which levels are shown at each active visibility level, and that setting the level sends
 * a signal. The active level and the signal sender are shared by the whole process, so the fixture
 * returns to the customer level after each test, and a listener has to disconnect before its data
 * goes away.
 */
#include "Core/Common/VisibilityLevel.h"

#include <gtest/gtest.h>

namespace
{
class VisibilityLevelTest : public ::testing::Test
{
protected:
    void TearDown() override { Service::SetVisibilityLevel(Service::CustomerLevel); }
};
} // namespace

TEST_F(VisibilityLevelTest, WhatIsShownAtEachActiveLevel)
{
    struct Case
    {
        Service::VisibilityLevel active;
        bool customer, service, developer, beyond;
    };
    // Each level includes those before it: with the service level active, customer and service
    // items are shown but developer items are not.
    const Case cases[] = {
        {Service::CustomerLevel, true, false, false, false},
        {Service::ServiceLevel, true, true, false, false},
        {Service::DeveloperLevel, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        Service::SetVisibilityLevel(c.active);
        EXPECT_EQ(Service::GetVisibilityLevel(), c.active);
        EXPECT_EQ(Service::IsVisibilityLevel(Service::CustomerLevel), c.customer) << c.active;
        EXPECT_EQ(Service::IsVisibilityLevel(Service::ServiceLevel), c.service) << c.active;
        EXPECT_EQ(Service::IsVisibilityLevel(Service::DeveloperLevel), c.developer) << c.active;
        EXPECT_EQ(Service::IsVisibilityLevel(static_cast<Service::VisibilityLevel>(3)), c.beyond) << c.active;
        // The value -1 is refused at each active level, even though it is below 3, which is
        // refused as well.
        EXPECT_EQ(Service::IsVisibilityLevel(static_cast<Service::VisibilityLevel>(-1)), false) << c.active;
        EXPECT_EQ(Service::IsDeveloperLevel(), c.developer) << c.active;
    }
}

TEST_F(VisibilityLevelTest, EverySetAnnouncesTheLevel)
{
    std::vector<Service::VisibilityLevel> seen;
    auto& sender = Service::ServiceLevelChangedSender::getInstance();
    EXPECT_EQ(&sender, &Service::ServiceLevelChangedSender::getInstance());
    // The listener reads the active level rather than a signal argument, which shows that the new
    // level is already stored when the signal goes out.
    const QMetaObject::Connection connection =
        QObject::connect(&sender, &Service::ServiceLevelChangedSender::visibilityChanged,
                         [&seen] { seen.push_back(Service::GetVisibilityLevel()); });

    Service::SetVisibilityLevel(Service::DeveloperLevel);
    // Setting the same level again is announced too, so listeners must cope with repeats.
    Service::SetVisibilityLevel(Service::DeveloperLevel);
    Service::SetVisibilityLevel(Service::ServiceLevel);
    // Announces without a change, which adds the second ServiceLevel entry.
    sender.emitVisibilityChanged();
    // Needed before the vector goes out of scope: TearDown sets the level again, and the listener
    // would then write into a destroyed vector.
    QObject::disconnect(connection);

    EXPECT_EQ(seen, (std::vector<Service::VisibilityLevel>{Service::DeveloperLevel, Service::DeveloperLevel,
                                                           Service::ServiceLevel, Service::ServiceLevel}));
}
