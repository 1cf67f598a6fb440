/*
 * Checks the tray icon component through the QSystemTrayIcon it creates under the application
 * object. The tests look that icon up with findChild, then read its state or emit its signals by
 * hand, so event routing can be tested without a real tray. Each component is local to its test,
 * which keeps the lookup unambiguous.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/TrayIcon.h"

using namespace vcl;

namespace {

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize(); // the first call creates the application; later ones do nothing
    }
};

} // namespace

TEST_F(TrayIconTest, WithoutSystemTrayTheIconCountsAsHidden)
{
    // The expectations hold only where no tray exists, so elsewhere the test is skipped.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a system tray";
    TTrayIcon tray(nullptr);
    tray.SetHint("Velmora Web Server - Not running");
    tray.SetVisible(true);
    // Visible() reports false although true was just set, while the hint still reaches the icon's
    // tooltip.
    EXPECT_FALSE(tray.Visible());
    auto* icon = qApp->findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    EXPECT_EQ(icon->toolTip().toStdString(), "Velmora Web Server - Not running");
    tray.ShowBalloonHint(); // no tray: nothing to show, and no failure
}

TEST_F(TrayIconTest, ActivationsReachTheirEvents)
{
    TTrayIcon tray(nullptr);
    std::vector<std::string> events;
    tray.OnClick = [&](TObject* s) { events.push_back(s == &tray ? "click" : "?"); };
    tray.OnDblClick = [&](TObject* s) { events.push_back(s == &tray ? "dblclick" : "?"); };
    tray.OnPopup = [&](TObject* s, int, int) { events.push_back(s == &tray ? "popup" : "?"); };
    auto* icon = qApp->findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    emit icon->activated(QSystemTrayIcon::Context);
    // A middle click has no event here, so the list stays at three entries.
    emit icon->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "dblclick", "popup"}));
}

TEST_F(TrayIconTest, IconGoesWithItsComponent)
{
    {
        TTrayIcon tray(nullptr);
        // Exactly one icon also means that earlier tests left none behind; the inner scope then
        // destroys the component before the second lookup.
        EXPECT_EQ(qApp->findChildren<QSystemTrayIcon*>().size(), 1);
    }
    EXPECT_TRUE(qApp->findChildren<QSystemTrayIcon*>().isEmpty());
}
