// Every notice and empty-state text shows whole, at the window's smallest size and wider ones:
// it wraps, and its row takes the height of all its lines. Pictures of the smallest size go under
// the build folder's screenshots/.
#include "models/shared_notices.h"
#include "ui/main_window_view.h"
#include "ui/menu_view.h"
#include "layout_check.h"
#include "receive_test.h"

#include <QLabel>
#include <QScrollArea>

#include <functional>
#include <ostream>
#include <vector>

using namespace quillon;

namespace {

// The longest notice the main model makes: a refused capture with the sound server's reason.
const std::string kLongestNotice = "Quillon can't record the desktop's sound: the sound server (PulseAudio or PipeWire) "
                                   "is not running or does not let it record (Connection refused by "
                                   "unix:/run/user/1000/pulse/native). Start the sound server, then try again.";

// A text that must show, whole, in the label of that name.
struct Shown {
    const char* label;
    const char* text; // a part of it, its end where the end is what a cut loses first
};

class NoticeFit;

struct NoticeCase {
    const char* name;
    std::optional<MacTab> tab; // none: the tray popup
    std::function<void(NoticeFit&)> setUp;
    std::vector<Shown> shown;
};

void PrintTo(const NoticeCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoticeFit : public test::ReceiveTest, public ::testing::WithParamInterface<NoticeCase> {
public:
    // What the cases need of the fixture.
    void avahiOff()
    {
        fixture.dnsSd.setReachable(false);
        fixture.time.runReady();
    }
    void showNotice(const std::string& text) { model->show(text); }
    // The banner with no phone found, so the empty card shows under it.
    void refuseCaptureAlone()
    {
        refuseCapture();
        fixture.dnsSd.disappear("Ann");
        fixture.time.runReady();
    }

protected:
    // The named texts show whole, and so does every other wrapping text of the window, wherever
    // its scroll area stands.
    void expectWhole(QWidget& window, const char* scroll, const QString& where)
    {
        SCOPED_TRACE(where.toStdString());
        settleLayouts();
        for (const Shown& shown : GetParam().shown) {
            SCOPED_TRACE(shown.label);
            QLabel* label = nullptr;
            for (QLabel* candidate : window.findChildren<QLabel*>(QString::fromLatin1(shown.label)))
                if (candidate->isVisibleTo(&window) && candidate->text().contains(QString::fromUtf8(shown.text)))
                    label = candidate;
            ASSERT_NE(label, nullptr) << "no label shows \"" << shown.text << "\"";
            ASSERT_TRUE(label->hasHeightForWidth()) << "it does not wrap";
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // Within each shown ancestor up to the window, or the scroll area's content.
            for (QWidget* at = label; at != &window && at->parentWidget() != nullptr; at = at->parentWidget()) {
                QWidget* parent = at->parentWidget();
                if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget()); area && area->viewport() == parent)
                    break;
                EXPECT_TRUE(parent->rect().contains(at->geometry()))
                    << at->metaObject()->className() << " " << at->objectName().toStdString() << " cut by "
                    << parent->metaObject()->className() << " " << parent->objectName().toStdString();
            }
        }
        test::LayoutCheck::expectFits(window, child<QScrollArea>(window, scroll));
    }
};

QString pictureName(const NoticeCase& c)
{
    return QStringLiteral("notice-%1").arg(QString::fromLatin1(c.name));
}

} // namespace

TEST_P(NoticeFit, WholeAtEverySize)
{
    const NoticeCase& c = GetParam();
    c.setUp(*this);
    refreshViews();
    if (!c.tab) {
        MenuView menu(*model, windows, workspace);
        menu.show();
        refreshViews();
        settleLayouts();
        screenshot(menu, pictureName(c));
        expectWhole(menu, "menuArea", QStringLiteral("tray"));
        return;
    }
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; }, { "quillon" });
    view.setTab(*c.tab);
    view.show();
    for (const QSize size : { QSize(MainWindowView::kMinimumWidth, MainWindowView::kMinimumHeight), QSize(1000, 700),
                              QSize(1280, 800), QSize(1600, 1000) }) {
        view.resize(size);
        refreshViews();
        settleLayouts();
        ASSERT_EQ(view.size(), size);
        if (size.width() == MainWindowView::kMinimumWidth)
            screenshot(view, pictureName(c));
        expectWhole(view, "pageScroll", QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryNotice, NoticeFit,
    ::testing::Values(
        NoticeCase { "phonesSearching", MacTab::speakers, [](NoticeFit&) {},
                     { { "emptyHint", "It will appear here by itself." }, { "searchingText", "Searching…" } } },
        NoticeCase { "phonesAvahiOff", MacTab::speakers, [](NoticeFit& f) { f.avahiOff(); },
                     { { "emptyHint", "It will appear here by itself." },
                       { "searchingText", "Phone discovery is off: the Avahi daemon is not running. Start it with: "
                                          "sudo systemctl start avahi-daemon" } } },
        NoticeCase { "settingsAvahiOff", MacTab::settings, [](NoticeFit& f) { f.avahiOff(); },
                     { { "permissionDetail", "sudo systemctl start avahi-daemon" },
                       { "permissionsFootnote", "" } } },
        NoticeCase { "receiveAvahiOff", MacTab::receive, [](NoticeFit& f) { f.avahiOff(); },
                     { { "guideText", "" }, { "visibilityText", "" } } },
        NoticeCase { "longestNotice", MacTab::speakers,
                     [](NoticeFit& f) { f.showNotice(kLongestNotice); },
                     { { "noticeText", "Start the sound server, then try again." } } },
        NoticeCase { "microphoneNoticeOnSettings", MacTab::settings,
                     [](NoticeFit& f) { f.showNotice(SharedNotices::microphone); },
                     { { "noticeText", "then try again." } } },
        NoticeCase { "permissionBanner", MacTab::speakers, [](NoticeFit& f) { f.refuseCaptureAlone(); },
                     { { "permissionDetail", "then press Play again." }, { "noticeText", "then try again." } } },
        NoticeCase { "emptyPool", MacTab::music, [](NoticeFit&) {}, { { "emptyPoolHint", "" } } },
        NoticeCase { "emptyRecordings", MacTab::recordings, [](NoticeFit&) {}, { { "emptyHint", "" } } },
        NoticeCase { "roomsUnavailable", MacTab::room, [](NoticeFit&) {}, { { "unavailableText", "" } } },
        NoticeCase { "trayAvahiOffWithNotice", std::nullopt,
                     [](NoticeFit& f) {
                         f.avahiOff();
                         f.showNotice(kLongestNotice);
                     },
                     { { "searchingText", "sudo systemctl start avahi-daemon" },
                       { "menuNotice", "Start the sound server, then try again." } } },
        NoticeCase { "trayPermission", std::nullopt, [](NoticeFit& f) { f.refuseCaptureAlone(); },
                     { { "permissionDetail", "then press Play again." } } }),
    [](const auto& info) { return std::string(info.param.name); });
