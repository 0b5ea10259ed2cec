// A screen reader works the controls through their accessible actions (Orca's "toggle" and
// "press"), which reach a button without a click. Each such action must do what a click does:
// the same model change, the same saved setting, the same mark shown afterwards.
#include "ui/main_window_view.h"
#include "ui/menu_view.h"
#include "ui/room_panel.h"
#include "ui/sidebar_list.h"
#include "ui/themed_slider.h"
#include "ui/toggle_switch.h"
#include "receive_test.h"
#include "room_ui_test.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using namespace quillon;

namespace {

enum class How { click, accessible };

void PrintTo(How how, std::ostream* out)
{
    *out << (how == How::click ? "click" : "accessible");
}

// Works `button` as a person does (a click at its centre) or as a screen reader does (its
// accessible toggle where it offers one, else its press).
void act(QAbstractButton& button, How how)
{
    if (how == How::click) {
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        return;
    }
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(item, nullptr);
    QAccessibleActionInterface* actions = item->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    if (names.contains(QAccessibleActionInterface::toggleAction())) {
        actions->doAction(QAccessibleActionInterface::toggleAction());
        return;
    }
    ASSERT_TRUE(names.contains(QAccessibleActionInterface::pressAction())) << names.join(u',').toStdString();
    // A press shows the button down for a moment and clicks after.
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(clicked.count() > 0 || clicked.wait(10000));
}

// A case's name, then how it is worked.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, How>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == How::click ? "Click" : "Accessible");
}

// The child at the end of a path of object names.
QWidget* find(QWidget& root, const std::vector<const char*>& path)
{
    QWidget* at = &root;
    for (const char* name : path) {
        at = at->findChild<QWidget*>(QString::fromLatin1(name));
        if (at == nullptr) {
            ADD_FAILURE() << "no " << name;
            return nullptr;
        }
    }
    return at;
}

enum class Place { phones, receive, party, settings, tray };

class AccessibleActions : public test::ReceiveTest {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        discoverPhone("Ann", "10.0.0.2");
    }

    // The window that holds the place, shown.
    std::unique_ptr<QWidget> open(Place place)
    {
        std::unique_ptr<QWidget> window;
        if (place == Place::tray) {
            window = std::make_unique<MenuView>(*model, windows, workspace);
        } else {
            auto view = std::make_unique<MainWindowView>(*model, rx(), workspace, windows, [] { return true; },
                                                         std::vector<std::string> { "quillon" });
            view->setTab(place == Place::phones    ? MacTab::speakers
                             : place == Place::receive ? MacTab::receive
                             : place == Place::party   ? MacTab::party
                                                       : MacTab::settings);
            view->resize(1200, 900);
            window = std::move(view);
        }
        window->show();
        settle();
        return window;
    }

    static void settle()
    {
        refreshViews();
        settleLayouts();
    }

public:
    // What the tables read.
    MacModel& mac() const { return *model; }
    ReceiverModel& receiver() const { return model->rx(); }
    bool loginEntryWritten() const { return std::filesystem::exists(fixture.home.path() / "autostart" / "quillon.desktop"); }
    std::optional<bool> saved(const char* key) const
    {
        const nlohmann::json value = fixture.settings.raw(key);
        return value.is_boolean() ? std::optional(value.get<bool>()) : std::nullopt;
    }
    bool annTicked() const { return model->selectedNames().count("Ann") > 0; }
    bool annSaved() const
    {
        const nlohmann::json names = fixture.settings.raw("selectedPhones");
        return names.is_array() && std::find(names.begin(), names.end(), "Ann") != names.end();
    }
};

struct SwitchCase {
    const char* name;
    Place place;
    std::vector<const char*> path;
    std::function<bool(AccessibleActions&)> on; // the model's state
    std::function<std::optional<bool>(AccessibleActions&)> kept; // what is saved; nothing when not saved
};

void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << c.name;
}

class SwitchActions : public AccessibleActions, public ::testing::WithParamInterface<std::tuple<SwitchCase, How>> {
public:
    static std::vector<SwitchCase> cases()
    {
        using F = AccessibleActions;
        return {
            { "openAtLogin", Place::settings, { "loginSwitch", "switch" },
              [](F& f) { return f.mac().launchAtLogin(); },
              [](F& f) { return std::optional(f.loginEntryWritten()); } },
            { "keyboardShortcuts", Place::settings, { "hotkeysSwitch", "switch" },
              [](F& f) { return f.mac().hotkeysEnabled(); }, [](F& f) { return f.saved("hotkeysEnabled"); } },
            { "pushToTalk", Place::settings, { "micSwitch", "switch" }, [](F& f) { return f.mac().micEnabled(); },
              [](F& f) { return f.saved("micEnabled"); } },
            { "doNotDisturb", Place::receive, { "rulesCard", "dndRow", "switch" }, [](F& f) { return f.receiver().dnd(); },
              [](F& f) { return f.saved("rx.dnd"); } },
            { "notifications", Place::receive, { "rulesCard", "notifyRow", "switch" },
              [](F& f) { return f.receiver().notify(); }, [](F& f) { return f.saved("rx.notify"); } },
            { "recordEverything", Place::receive, { "rulesCard", "recordAllRow", "switch" },
              [](F& f) { return f.receiver().recordAll(); }, [](F& f) { return f.saved("rx.recordAll"); } },
            { "noiseGate", Place::receive, { "voiceCard", "gateRow", "switch" }, [](F& f) { return f.receiver().gateOn(); },
              [](F& f) { return f.saved("rx.gateOn"); } },
            { "hearMyMicrophone", Place::receive, { "outputCard", "monitorRow", "switch" },
              [](F& f) { return f.receiver().monitor(); }, nullptr },
            { "phoneOnPage", Place::phones, { "phoneCard:Ann", "selectSwitch" }, [](F& f) { return f.annTicked(); },
              [](F& f) { return std::optional(f.annSaved()); } },
            { "phoneInTray", Place::tray, { "phoneCard:Ann", "selectSwitch" }, [](F& f) { return f.annTicked(); },
              [](F& f) { return std::optional(f.annSaved()); } },
        };
    }
};

} // namespace

// Twice, on and back off (or off and back on): the model, the saved setting and the switch all
// follow, as they do for a click.
TEST_P(SwitchActions, DoWhatAClickDoes)
{
    const auto& [c, how] = GetParam();
    const auto window = open(c.place);
    auto* toggle = qobject_cast<ToggleSwitch*>(find(*window, c.path));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name).isEmpty(), false);
    const bool before = c.on(*this);
    ASSERT_EQ(toggle->isChecked(), before);
    for (const bool expected : { !before, before }) {
        SCOPED_TRACE(expected);
        act(*toggle, how);
        fixture.time.runReady();
        settle();
        EXPECT_EQ(c.on(*this), expected);
        EXPECT_EQ(toggle->isChecked(), expected);
        if (c.kept) {
            EXPECT_EQ(c.kept(*this), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySwitch, SwitchActions,
                         ::testing::Combine(::testing::ValuesIn(SwitchActions::cases()),
                                            ::testing::Values(How::click, How::accessible)),
                         caseName<SwitchCase>);

namespace {

// Buttons that stand for one choice of several, marked while the model holds it.
struct ChoiceCase {
    const char* name;
    Place place;
    std::vector<const char*> path;
    std::function<bool(AccessibleActions&, QWidget& window)> chosen; // the model holds the choice
    bool marks; // the button shows the choice by its check
};

void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChoiceActions : public AccessibleActions, public ::testing::WithParamInterface<std::tuple<ChoiceCase, How>> {
public:
    static std::vector<ChoiceCase> cases()
    {
        using F = AccessibleActions;
        return {
            { "hallLook", Place::receive, { "voiceCard", "look:Hall" },
              [](F& f, QWidget&) { return f.receiver().voice().look == VoiceLook::hall; }, true },
            { "naturalLookAgain", Place::receive, { "voiceCard", "look:Natural" },
              [](F& f, QWidget&) { return f.receiver().voice().look == VoiceLook::natural; }, true },
            { "shuffleDj", Place::party, { "autoDjPicker", "segment:shuffle" },
              [](F& f, QWidget&) { return f.mac().dj() == "shuffle"; }, true },
            { "djOffAgain", Place::party, { "autoDjPicker", "segment:off" },
              [](F& f, QWidget&) { return f.mac().dj() == "off"; }, true },
            { "trayMusic", Place::tray, { "menuPicker", "segment:music" },
              [](F&, QWidget& window) { return static_cast<MenuView&>(window).tab() == 1; }, true },
            { "sidebarSettings", Place::phones, { "sidebar", "sidebarRow:Settings" },
              [](F&, QWidget& window) { return static_cast<MainWindowView&>(window).tab() == MacTab::settings; },
              false },
        };
    }
};

} // namespace

// The model takes the choice and the mark follows it: no second mark, none that the model does
// not hold.
TEST_P(ChoiceActions, DoWhatAClickDoes)
{
    const auto& [c, how] = GetParam();
    const auto window = open(c.place);
    auto* button = qobject_cast<QAbstractButton*>(find(*window, c.path));
    ASSERT_NE(button, nullptr);
    act(*button, how);
    fixture.time.runReady();
    settle();
    EXPECT_TRUE(c.chosen(*this, *window));
    if (!c.marks)
        return;
    EXPECT_TRUE(button->isChecked());
    for (QAbstractButton* other : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (other != button) {
            EXPECT_FALSE(other->isChecked()) << other->objectName().toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ChoiceActions,
                         ::testing::Combine(::testing::ValuesIn(ChoiceActions::cases()),
                                            ::testing::Values(How::click, How::accessible)),
                         caseName<ChoiceCase>);

// A Control-click on the selected page clears the selection; a screen reader's press of it later
// holds no Control and keeps the page.
TEST_F(AccessibleActions, SidebarPressForgetsTheModifiersOfAnEarlierClick)
{
    const auto window = open(Place::settings);
    auto& view = static_cast<MainWindowView&>(*window);
    auto* row = qobject_cast<SidebarRow*>(find(view, { "sidebar", "sidebarRow:Settings" }));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, Qt::ControlModifier, row->rect().center());
    settle();
    EXPECT_EQ(view.tab(), std::nullopt);
    act(*row, How::accessible);
    settle();
    EXPECT_EQ(view.tab(), MacTab::settings);
    act(*row, How::accessible);
    settle();
    EXPECT_EQ(view.tab(), MacTab::settings);
}

// A screen reader sets a slider through its value, or steps it with the increase and decrease
// actions where the slider offers them: the value reaches the model as a drag's or a key's does.
TEST_F(AccessibleActions, SlidersTakeAScreenReadersValueAndSteps)
{
    rx().setGateOn(true);
    for (const Place place : { Place::receive, Place::phones }) {
        const auto window = open(place);
        const auto sliders = window->findChildren<ThemedSlider*>();
        ASSERT_FALSE(sliders.empty());
        for (ThemedSlider* slider : sliders) {
            if (!slider->isVisibleTo(window.get()))
                continue;
            SCOPED_TRACE(slider->objectName().toStdString());
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(slider);
            QSignalSpy moved(slider, &ThemedSlider::moved);
            ASSERT_NE(item->valueInterface(), nullptr);
            item->valueInterface()->setCurrentValue(slider->maximum());
            ASSERT_EQ(moved.count(), 1);
            EXPECT_DOUBLE_EQ(moved.last().at(0).toDouble(), slider->maximumNumber());
            QAccessibleActionInterface* actions = item->actionInterface();
            if (actions == nullptr)
                continue;
            for (const auto& [action, key] : { std::pair { QAccessibleActionInterface::decreaseAction(), Qt::Key_Left },
                                               { QAccessibleActionInterface::increaseAction(), Qt::Key_Right } }) {
                if (!actions->actionNames().contains(action))
                    continue;
                // What the key gives, then the same from the action.
                QTest::keyClick(slider, key);
                const double byKey = slider->number();
                slider->setNumber(slider->maximumNumber());
                moved.clear();
                actions->doAction(action);
                ASSERT_EQ(moved.count(), 1) << action.toStdString();
                EXPECT_DOUBLE_EQ(moved.last().at(0).toDouble(), byKey) << action.toStdString();
            }
        }
    }
}

namespace {

class AccessibleRoomActions : public test::RoomUiTest, public ::testing::WithParamInterface<How> {};

} // namespace

// Joining asks as a big screen after the switch is turned on, by a click or a screen reader.
TEST_P(AccessibleRoomActions, AsDisplaySwitchGivesTheJoinItsRole)
{
    attachEngine();
    fixture.discover("Ann", "10.0.0.2", 9000, { { "name", "Ann" } });
    RoomPanel panel(*model, room(), windows);
    panel.resize(720, 900);
    panel.show();
    refreshViews();
    act(*child<ToggleSwitch>(panel, "asDisplaySwitch"), GetParam());
    child<QLineEdit>(panel, "codeField")->setText(QStringLiteral("k7m-4qx"));
    refreshViews();
    child<QAbstractButton>(panel, "joinButton")->click();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().kind, ControlType::roomJoin);
    EXPECT_EQ(sent.back().text.back(), 'd');
}

INSTANTIATE_TEST_SUITE_P(ClickAndAccessible, AccessibleRoomActions, ::testing::Values(How::click, How::accessible),
                         [](const auto& info) { return info.param == How::click ? "Click" : "Accessible"; });
