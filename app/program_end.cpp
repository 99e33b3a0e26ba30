#include "app/program_end.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(KORVALO_HAVE_XCB)
#include <xcb/xcb.h>

#include <QGuiApplication>
#endif

namespace korvalo {

struct ProgramEnd::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool started = false;
    std::thread deadline;
};

namespace {

#if defined(KORVALO_HAVE_XCB)
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The desktop's close request for the main window, taken before the toolkit can drop it
// (it drops one for a window under a modal message box) and turned into a close of the
// window itself, which no box refuses.
class CloseRequestFilter : public QAbstractNativeEventFilter {
  public:
    explicit CloseRequestFilter(QMainWindow& window) : window_(&window) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection()) return;
        protocols_ = internAtom(x11->connection(), "WM_PROTOCOLS");
        deleteWindow_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (deleteWindow_ == XCB_ATOM_NONE || eventType != "xcb_generic_event_t" || !window_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->format != 32 || client->type != protocols_ ||
            client->data.data32[0] != deleteWindow_ ||
            !window_->testAttribute(Qt::WA_WState_Created) ||
            client->window != static_cast<xcb_window_t>(window_->winId()))
            return false;
        QTimer::singleShot(0, window_.data(), [window = window_] {
            if (window) window->close();
        });
        return true;
    }

  private:
    QPointer<QMainWindow> window_;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};
#endif

}  // namespace

ProgramEnd::ProgramEnd() : state_(std::make_shared<State>()) {}

ProgramEnd::~ProgramEnd() {
    {
        std::lock_guard guard(state_->mutex);
        state_->ended = true;
    }
    state_->changed.notify_all();
    if (state_->deadline.joinable()) state_->deadline.join();
}

void ProgramEnd::watch(QMainWindow& window) {
#if defined(KORVALO_HAVE_XCB)
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto* filter = new CloseRequestFilter(window);
        qApp->installNativeEventFilter(filter);
        // The filter goes with the window: no request is looked at for a window that is gone.
        QObject::connect(&window, &QObject::destroyed, qApp, [filter] {
            qApp->removeNativeEventFilter(filter);
            delete filter;
        });
    }
#else
    (void)window;
#endif
}

void ProgramEnd::startDeadline() {
    std::lock_guard guard(state_->mutex);
    if (state_->started) return;
    state_->started = true;
    state_->deadline = std::thread([state = state_] {
        std::unique_lock lock(state->mutex);
        if (state->changed.wait_for(lock, std::chrono::milliseconds(kProgramEndDeadlineMs),
                                    [&] { return state->ended; }))
            return;
        // Something still waits (a worker where no abort reaches it): the seller closed the
        // program, so it ends now, leaving the windows that worker uses as they are.
        std::_Exit(0);
    });
}

}  // namespace korvalo
