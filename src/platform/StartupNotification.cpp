/*
 * Ends a startup notification by talking to the X server directly through Qt's own connection.
 * complete() first marks the window, if there is one, then sends the text built by removeMessage()
 * to the root window as a run of client messages. Without an X11 connection or a screen it returns
 * without doing anything.
 */
#include "StartupNotification.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// Waits for the server's reply, so each call costs a round trip. The atom is created if it does
// not exist yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

} // namespace

namespace StartupNotification {

QByteArray removeMessage(const QString& id)
{
    QByteArray value = id.toUtf8();
    if (value.contains(' ') || value.contains('"') || value.contains('\\')) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
        // added for the quotes would be doubled too. The id a"b becomes "a\"b".
        value.replace('\\', "\\\\");
        value.replace('"', "\\\"");
        value = '"' + value + '"';
    }
    return "remove: ID=" + value;
}

void complete(const QString& id, QWindow* window)
{
    if (id.isEmpty())
        return;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    if (window) {
        const QByteArray value = id.toUtf8();
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                            atom(connection, "_NET_STARTUP_ID"), atom(connection, "UTF8_STRING"), 8,
                            static_cast<uint32_t>(value.size()), value.constData());
    }
    // The message goes to the root window in pieces of 20 bytes, its closing NUL included: the first under
    // _NET_STARTUP_INFO_BEGIN, the rest under _NET_STARTUP_INFO.
    const QByteArray message = removeMessage(id) + '\0';
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    // A 30-byte id that needs no quoting makes 11 + 30 + 1 = 42 bytes, sent as 20, 20 and 2. The
    // event starts zeroed, so the unused tail of the last piece is NUL.
    for (qsizetype sent = 0; sent < message.size(); sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = screen->root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + sent,
                    static_cast<size_t>(std::min<qsizetype>(20, message.size() - sent)));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    // xcb only queues requests; without the flush the messages could sit in the buffer.
    xcb_flush(connection);
}

} // namespace StartupNotification
