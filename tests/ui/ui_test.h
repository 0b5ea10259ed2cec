#pragma once

#include "models/receiver_model.h"
#include "support/fake_workspace.h"
#include "support/model_fixture.h"
#include "ui/model_watch.h"
#include "ui/theme.h"
#include "ui/window_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quillon::test {

// Runs the view refreshes that model changes scheduled for the next frame, in every window and
// under `extra` (views that are not widgets).
inline void refreshViews(QObject* extra = nullptr)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        for (ModelWatch* watch : window->findChildren<ModelWatch*>())
            watch->flush();
    if (extra != nullptr)
        for (ModelWatch* watch : extra->findChildren<ModelWatch*>())
            watch->flush();
}

// Lets layouts settle: a change deep in a page reaches the scroll area around it one ancestor
// per round of events.
inline void settleLayouts()
{
    for (int round = 0; round < 8; ++round)
        QCoreApplication::processEvents();
}

// The real models on fakes in virtual time, never started, for views to watch.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = fixture.makeModel();
        model->discovery().start();
    }

    void TearDown() override { Theme::setAppearance(Appearance::light); }

    ReceiverModel& rx() { return model->rx(); }

    // A phone asks to play here.
    void ask(const std::string& ip, const std::string& name, const std::string& kind = "music")
    {
        rx().handleControl(ControlType::playRequest, name + "\x01" + kind, ip, 8765);
        refreshViews();
    }
    // A phone that plays here.
    void admit(const std::string& ip, const std::string& name)
    {
        rx().accept(IncomingRequest { ip, 8765, name, "voice", fixture.time.now() }, false);
        refreshViews();
    }
    // A phone the browser found, labelled `name`; "tv" as the platform makes it a TV.
    void discoverPhone(const std::string& name, const std::string& ip, const std::string& platform = "")
    {
        TxtItems txt { { "name", name } };
        if (!platform.empty())
            txt["platform"] = platform;
        fixture.discover(name, ip, 8765, std::move(txt));
        refreshViews();
    }
    // Ticks the discovered phone labelled `name` for the desktop's sound, unless it is ticked.
    void tick(const std::string& name)
    {
        for (const auto& device : model->discovery().devices())
            if (device.device == name && !model->selectedNames().count(name))
                model->toggleSelection(device);
        refreshViews();
    }
    // Discovers and ticks a phone, then starts the desktop's sound towards it.
    void startStreaming(const std::string& ip = "10.0.0.2", const std::string& name = "Ann")
    {
        discoverPhone(name, ip);
        tick(name);
        model->toggleStreaming();
        fixture.time.runReady();
        ASSERT_TRUE(model->isStreaming());
        refreshViews();
    }

    // A ticked phone, and the desktop's sound refused by the sound server: the model then
    // needs the permission.
    void refuseCapture()
    {
        discoverPhone("Ann", "10.0.0.2");
        tick("Ann");
        fixture.systemAudio.startError = "not allowed";
        model->toggleStreaming();
        fixture.time.runReady();
        ASSERT_TRUE(model->needsPermission());
    }

    static void refreshViews(QObject* extra = nullptr) { test::refreshViews(extra); }

    static void settleLayouts() { test::settleLayouts(); }

    template <typename T>
    static T* child(const QWidget& parent, const char* name)
    {
        auto* found = parent.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Writes a picture of the widget under the build folder's screenshots/.
    static void screenshot(QWidget& widget, const QString& name)
    {
        const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
        ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
        ASSERT_TRUE(widget.grab().save(dir.absoluteFilePath(name + QStringLiteral(".png"))));
    }

    ModelFixture fixture;
    FakeWorkspace workspace;
    WindowRegistry windows;
    std::shared_ptr<MacModel> model;
};

} // namespace quillon::test
