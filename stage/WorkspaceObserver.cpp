/*
 * Signals when the root window's _NET_CURRENT_DESKTOP property changes. The constructor interns
 * the atom and adds property-change events to this client's mask on the root window. Only then
 * does it install itself as a native event filter, which matches property notifications on the
 * root for that atom. If any step of the setup fails, no filter is installed and the signal never
 * fires.
 */
#include "WorkspaceObserver.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

WorkspaceObserver::WorkspaceObserver(QObject *parent)
    : QObject(parent)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const char *name = "_NET_CURRENT_DESKTOP";
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    // A failed intern leaves the atom at 0, which the check below turns into no observation.
    m_currentDesktopAtom = reply ? reply->atom : 0;
    free(reply);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen || !m_currentDesktopAtom)
        return;
    m_root = screen->root;
    // Keep whatever this client already listens to on the root window.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr);
    // Setting an event mask replaces this client's whole mask on the window, so dropping the mask
    // it already had would stop root events that Qt itself listens for.
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    free(attributes);
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // Installed last, so the filter only runs once the root and the atom are known.
    qApp->installNativeEventFilter(this);
}

WorkspaceObserver::~WorkspaceObserver()
{
    // At application shutdown qApp may already be gone.
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

bool WorkspaceObserver::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks events delivered through SendEvent, so it is masked off before comparing
    // types.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
    if (property->window == m_root && property->atom == m_currentDesktopAtom)
        Q_EMIT activeSpaceDidChange();
    // Never consumes the event, so Qt still handles it normally.
    return false;
}
