// The settings page of a desktop started while another program holds the phones' port.
#include "support/model_fixture.h"
#include "support/port_holder.h"
#include "ui/settings_panel.h"
#include "ui/symbol_label.h"
#include "ui_test.h"
#include "wire/phone_port.h"

#include <QLabel>

using namespace quillon;

namespace {

TEST(SettingsPanelLoopback, NetworkRowNamesThePortListenedOnWhenAnotherProgramHolds8765)
{
    const test::PortHolder other("127.0.0.67", kPhonePort, { .address = true });
    ASSERT_TRUE(other.bound()) << "127.0.0.67:8765 busy";
    test::ModelFixture fixture("127.0.0.67");
    auto model = fixture.makeModel();
    test::FakeWorkspace workspace;
    SettingsPanel panel(*model, workspace);
    panel.show();
    auto* row = panel.findChild<QWidget*>(QStringLiteral("networkPermission"));
    ASSERT_NE(row, nullptr);
    auto* detail = row->findChild<QLabel*>(QStringLiteral("permissionDetail"));
    auto* status = row->findChild<SymbolLabel*>(QStringLiteral("permissionStatus"));
    EXPECT_TRUE(detail->text().contains(QStringLiteral("UDP port 8765"))) << detail->text().toStdString(); // before the start

    // Listening begins here and not when the model is made, which is why the row could still name
    // the usual port above.
    model->start();
    test::refreshViews();
    const uint16_t port = model->listeningPort();
    // The replacement port is not known beforehand, so the expected texts are built from what the
    // model reports. It must differ from the usual one, or the remaining checks would prove
    // nothing.
    ASSERT_NE(port, kPhonePort);
    const QString listened = QString::number(port);
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_NE(model->notice()->find("listens on port " + listened.toStdString()), std::string::npos) << *model->notice();
    EXPECT_EQ(detail->text(),
              QStringLiteral("Listens on UDP port %1, since another program holds 8765, and phones' invitations expect "
                             "8765: close that program and restart Quillon. Finds phones by mDNS and talks to them "
                             "over UDP: let UDP port %1 and mDNS (UDP 5353) through the firewall.")
                  .arg(listened));
    EXPECT_EQ(status->symbol(), "exclamationmark.circle.fill");
    EXPECT_EQ(status->color(), Theme::amber());

    // Without the Avahi daemon the row says that too, after the port.
    fixture.dnsSd.setReachable(false);
    test::refreshViews();
    EXPECT_TRUE(detail->text().startsWith(QStringLiteral("Listens on UDP port ") + listened)) << detail->text().toStdString();
    EXPECT_TRUE(detail->text().endsWith(QStringLiteral("sudo systemctl start avahi-daemon"))) << detail->text().toStdString();
}

TEST(SettingsPanelLoopback, NetworkRowSaysNoPhoneReachesADesktopWithoutAPort)
{
    test::ModelFixture fixture("192.0.2.1"); // not an address of this machine: every bind fails
    auto model = fixture.makeModel();
    test::FakeWorkspace workspace;
    SettingsPanel panel(*model, workspace);
    // Starting has to survive the failed binds and leave a running model, since the row is what
    // tells the user about it.
    model->start();
    test::refreshViews();
    auto* row = panel.findChild<QWidget*>(QStringLiteral("networkPermission"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("permissionDetail"))
                    ->text()
                    .startsWith(QStringLiteral("No UDP port could be opened, so no phone reaches this desktop")));
    EXPECT_EQ(row->findChild<SymbolLabel*>(QStringLiteral("permissionStatus"))->symbol(), "exclamationmark.circle.fill");
}

} // namespace
