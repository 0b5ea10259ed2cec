/*
 * Asks the X server for the tray's text colour over a connection opened for this one call. The
 * screen number gives the name of the tray's selection, the selection's owner is the tray's
 * window, and a property of that window holds the colour. A step that fails ends the search with
 * nullopt.
 */
#include "app/x11_tray_colors.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace quillon {
namespace {

// xcb allocates replies with malloc and leaves them to the caller, hence free as the deleter.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// The atom of `name` when some client made it, else none.
xcb_atom_t existingAtom(xcb_connection_t* connection, const std::string& name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
}

} // namespace

std::optional<QColor> x11TrayTextColor(const char* display)
{
    int screen = 0;
    // xcb_connect returns an object even when it fails, and that one needs xcb_disconnect too.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(display, &screen),
                                                                                  &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    const xcb_atom_t selection = existingAtom(connection.get(), "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    const xcb_atom_t colors = existingAtom(connection.get(), "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE)
        return std::nullopt;
    const auto owner = owned(xcb_get_selection_owner_reply(
        connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    // Twelve cardinals of 16-bit channels: foreground, error, warning, success.
    const auto property = owned(xcb_get_property_reply(
        connection.get(), xcb_get_property(connection.get(), 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12),
        nullptr));
    // Format 32 means four-byte items, so 12 bytes hold the three foreground channels read below.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 3 * 4)
        return std::nullopt;
    const auto* channels = static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
    // Larger values are capped before narrowing: 0x12000 gives 0xFFFF, where a bare cast would
    // wrap to 0x2000.
    const auto channel = [&](int i) { return static_cast<quint16>(std::min<uint32_t>(channels[i], 0xFFFF)); };
    return QColor(QRgba64::fromRgba64(channel(0), channel(1), channel(2), 0xFFFF));
}

} // namespace quillon
