#include "DisplayLoss.h"

#include <QGuiApplication>
#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

// Xlib's header defines macros (None, Bool, Status) that collide with Qt's own names; the two calls needed
// here are declared as libX11 exports them.
extern "C" {
using XlibIOErrorHandler = int (*)(Display*);
using XlibIOErrorExitHandler = void (*)(Display*, void*);
XlibIOErrorHandler XSetIOErrorHandler(XlibIOErrorHandler handler);
void XSetIOErrorExitHandler(Display* display, XlibIOErrorExitHandler handler, void* data);
}

namespace {

// Written on the main thread, read by whichever thread asks about the connection (Xlib's callers too).
std::atomic<xcb_connection_t*> g_watched = nullptr;
std::atomic<DisplayLoss*> g_owner = nullptr;
std::atomic<bool> g_lost = false;
std::atomic<qint64> g_limitMs = 0;
std::atomic<Display*> g_display = nullptr;
XlibIOErrorHandler g_otherDisplays = nullptr;

using HasError = int (*)(xcb_connection_t*);

HasError libxcbHasError()
{
    static const HasError real = reinterpret_cast<HasError>(::dlsym(RTLD_NEXT, "xcb_connection_has_error"));
    return real;
}

void reportLoss()
{
    // Nothing here may wait for the main thread: this runs wherever the broken connection is found.
    const qint64 limit = g_limitMs.load();
    std::thread([limit] {
        std::this_thread::sleep_for(std::chrono::milliseconds(limit));
        // The quit has hung; the watchdog ends the agents when this process is gone.
        ::_exit(1);
    }).detach();
    if (DisplayLoss* owner = g_owner.load())
        QMetaObject::invokeMethod(owner, &DisplayLoss::displayLost, Qt::QueuedConnection);
}

// Xlib shares the connection and may be first to find it broken (a reply that never comes). Its handler
// (Qt's) would end the process; for the watched display the loss is reported instead, and Xlib, told by the
// exit handler not to end the process either, fails that call and every later one at once.
int noteXlibLoss(Display* display)
{
    if (display != g_display.load())
        return g_otherDisplays ? g_otherDisplays(display) : 0;
    if (!g_lost.exchange(true))
        reportLoss();
    return 0;
}

void stayAfterXlibLoss(Display*, void*) {}

} // namespace

extern "C" __attribute__((visibility("default"))) int xcb_connection_has_error(xcb_connection_t* connection)
{
    const HasError real = libxcbHasError();
    const int error = real ? real(connection) : 0;
    if (error == 0 || connection == nullptr || connection != g_watched.load())
        return error;
    if (!g_lost.exchange(true))
        reportLoss();
    return 0;
}

DisplayLoss::DisplayLoss(QObject* parent) : QObject(parent) {}

DisplayLoss::~DisplayLoss()
{
    DisplayLoss* self = this;
    if (!g_owner.compare_exchange_strong(self, nullptr) || g_lost.load())
        return;
    // A display still whole ends as Qt ends it; after a loss nothing may end the process before the quit.
    g_watched.store(nullptr);
    if (Display* display = g_display.exchange(nullptr)) {
        XSetIOErrorHandler(g_otherDisplays);
        XSetIOErrorExitHandler(display, nullptr, nullptr);
    }
}

bool DisplayLoss::watch(std::chrono::milliseconds limit)
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // Qt reaches the answer above only where the executable exports it; elsewhere the platform keeps its own
    // way, and nothing here changes it.
    const bool answersQt = ::dlsym(RTLD_DEFAULT, "xcb_connection_has_error") ==
                           reinterpret_cast<void*>(&xcb_connection_has_error);
    if (!connection || !libxcbHasError() || !answersQt)
        return false;
    g_limitMs.store(limit.count());
    g_owner.store(this);
    g_watched.store(connection);
    if (Display* display = x11->display(); display && !g_display.load()) {
        g_display.store(display);
        g_otherDisplays = XSetIOErrorHandler(noteXlibLoss);
        XSetIOErrorExitHandler(display, stayAfterXlibLoss, nullptr);
    }
    return true;
}

bool DisplayLoss::happened()
{
    return g_lost.load();
}
