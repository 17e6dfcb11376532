/*
 * Offers X11 window tweaks through Qt's own xcb connection: an input shape, the sticky,
 * no-taskbar, no-pager state, and a compositing check. Every call looks the connection up again
 * and does nothing, or falls back, when there is none. Atoms and the root window are fetched with
 * blocking round trips. Requests that change state are flushed before returning, so the server
 * sees them at once.
 */
#include "X11WindowSupport.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
xcb_connection_t *connection()
{
    // qApp can be null outside a running application, for example in static teardown.
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    // XCB_ATOM_NONE stands for a failed lookup.
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    // The window's root comes from its geometry; XCB_NONE means the query failed.
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_NONE);
    free(geometry);
    return root;
}
} // namespace

bool X11WindowSupport::isAvailable()
{
    return connection() != nullptr;
}

void X11WindowSupport::setInputRegion(QWindow &window, const QRect &region)
{
    xcb_connection_t *c = connection();
    if (!c) {
        // An empty mask would mean "no mask": a point outside takes nothing.
        window.setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(region));
        return;
    }
    // The region is in device-independent pixels, while X11 shapes are in device pixels.
    const double scale = window.devicePixelRatio();
    std::array<xcb_rectangle_t, 1> rectangles{};
    uint32_t count = 0;
    if (!region.isEmpty()) {
        // Floors the origin and ceils the far edge, so the rectangle covers every device pixel the
        // region touches: x 10, width 101 at scale 1.5 gives x 15 and width ceil(166.5) - 15 =
        // 152.
        const auto x = int(std::floor(region.x() * scale));
        const auto y = int(std::floor(region.y() * scale));
        rectangles[0] = {int16_t(x), int16_t(y), uint16_t(std::ceil((region.x() + region.width()) * scale) - x),
                         uint16_t(std::ceil((region.y() + region.height()) * scale) - y)};
        // An empty region leaves count at 0, and an input shape with no rectangles takes no
        // pointer input at all.
        count = 1;
    }
    // SO_SET replaces the window's previous input shape instead of merging with it.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window.winId()), 0, 0, count, rectangles.data());
    xcb_flush(c);
}

void X11WindowSupport::showOnAllWorkspaces(QWindow &window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_window_t root = rootOf(c, id);
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 3> states{atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           atom(c, "_NET_WM_STATE_SKIP_PAGER")};

    // Before mapping the window manager reads the properties; afterwards it
    // listens for requests to the root window.
    const uint32_t allDesktops = 0xFFFFFFFF;
    // In the window-manager spec, the desktop value 0xFFFFFFFF means all desktops.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // APPEND keeps any states already on the property before the window is mapped.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.data());
    // The client messages go only when the root is known, while the properties above are always
    // written.
    if (root != XCB_NONE) {
        auto send = [&](xcb_atom_t type, std::array<uint32_t, 5> data) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = type;
            for (std::size_t i = 0; i < data.size(); ++i)
                event.data.data32[i] = data[i];
            // A window manager listens on the root for these masks, which is why the messages are
            // sent there and not to the window.
            xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&event));
        };
        // Data holds the desktop and a source indication of 1, marking a normal application.
        send(desktop, {allDesktops, 1, 0, 0, 0});
        send(state, {1, states[0], 0, 1, 0});        // _NET_WM_STATE_ADD
        // One state message can carry two properties, so the three states take two messages.
        send(state, {1, states[1], states[2], 1, 0});
    }
    xcb_flush(c);
}

std::optional<bool> X11WindowSupport::hasCompositingManager(QWindow &window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    // The screen number of the window's root among the connection's screens.
    const xcb_window_t root = rootOf(c, xcb_window_t(window.winId()));
    int number = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++number) {
        if (it.data->root == root)
            break;
    }
    // The selection is named after the screen number: screen 0 gives _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(number);
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, name.constData())), nullptr);
    // A failed query counts as no compositing manager.
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}
