#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <optional>
#include <vector>

namespace quillon::test {

// While it lives, X errors are ignored: a window that goes while we look at it is left out
// rather than ending the process through Xlib's default handler.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display* display)
        : m_display(display)
    {
        XSync(m_display, False);
        m_previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~IgnoredXErrors()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous;
};

// The root's viewable children, bottom to top, as their stacking order stands.
inline std::vector<Window> viewableStack(Display* display)
{
    const IgnoredXErrors ignored(display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> stack;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return stack;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            stack.push_back(children[i]);
    }
    XFree(children);
    return stack;
}

// The viewable top-level window of the program (its WM_CLASS is "quillon"), if any. Looked up
// afresh each time: Qt may replace a window's native one.
inline std::optional<Window> programWindow(Display* display)
{
    for (Window window : viewableStack(display)) {
        const IgnoredXErrors ignored(display);
        XClassHint hint {};
        if (XGetClassHint(display, window, &hint) == 0)
            continue;
        const bool ours = hint.res_name != nullptr && std::strcmp(hint.res_name, "quillon") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (ours)
            return window;
    }
    return std::nullopt;
}

// What a window manager does to minimise a window and to bring it back (ICCCM: WM_STATE
// iconic and the window unmapped, or normal and mapped).
inline void setMinimised(Display* display, Window window, bool minimised)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long data[2] = { minimised ? IconicState : NormalState, None };
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data), 2);
    if (minimised)
        XUnmapWindow(display, window);
    else
        XMapWindow(display, window);
    XSync(display, False);
}

} // namespace quillon::test
