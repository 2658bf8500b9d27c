/*
 * Opens a one-colour child window inside a parent window owned by someone else, keeps it painted
 * and turns its mouse input into PointerEvents. Open builds everything on a private connection,
 * and the destructor undoes however much of it was built, so failed opens need no cleanup of their
 * own. Requests are only queued by XCB: painting leaves sending to its caller, which either waits
 * for the server or flushes. Input waits in the connection's queue until poll drains it.
 */
#include "x11_window.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace testplug {

std::unique_ptr<X11Window> X11Window::Open(uint32_t parent, int32_t width, int32_t height, uint32_t colour,
                                           std::string* error) {
  std::unique_ptr<X11Window> w(new X11Window);
  w->connection_ = xcb_connect(nullptr, nullptr);
  // xcb_connect reports failure through the connection's error state, not by null, and even a
  // failed connection must be disconnected, which the destructor does on return.
  if (xcb_connection_has_error(w->connection_)) {
    *error = "cannot open the X display";
    return nullptr;
  }
  w->colour_ = colour;
  w->width_ = width;
  w->height_ = height;
  w->window_ = xcb_generate_id(w->connection_);
  const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
  // Values must follow the order of the mask's bits, lowest first: background pixel, then event
  // mask.
  const uint32_t values[] = {colour, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                         XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION |
                                         XCB_EVENT_MASK_POINTER_MOTION};
  xcb_void_cookie_t made = xcb_create_window_checked(
      w->connection_, XCB_COPY_FROM_PARENT, w->window_, parent, 0, 0, static_cast<uint16_t>(width),
      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask, values);
  if (xcb_generic_error_t* e = xcb_request_check(w->connection_, made)) {
    std::free(e);
    // The id names no window after the failure; zero makes the destructor skip destroying it.
    w->window_ = 0;
    *error = "cannot create a child of the parent window";
    return nullptr;
  }
  w->gc_ = xcb_generate_id(w->connection_);
  const uint32_t gcValues[] = {colour};
  xcb_create_gc(w->connection_, w->gc_, w->window_, XCB_GC_FOREGROUND, gcValues);
  xcb_map_window(w->connection_, w->window_);
  w->paint();
  w->sync();
  return w;
}

X11Window::~X11Window() {
  if (connection_ == nullptr) return;
  if (gc_ != 0) xcb_free_gc(connection_, gc_);
  if (window_ != 0) xcb_destroy_window(connection_, window_);
  // xcb_disconnect does not flush, so the round trip makes sure the queued requests arrive first.
  sync();
  xcb_disconnect(connection_);
}

void X11Window::paint() {
  xcb_rectangle_t all{0, 0, static_cast<uint16_t>(width_), static_cast<uint16_t>(height_)};
  xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &all);
}

// A round trip: everything sent so far has been handled by the server.
void X11Window::sync() {
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11Window::resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  // The server handles requests in order, so this fill already meets the new size.
  paint();
  sync();
}

std::vector<PointerEvent> X11Window::poll() {
  std::vector<PointerEvent> out;
  bool exposed = false;
  while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
    // The top bit marks events sent by another client with SendEvent; masking it gives both kinds
    // the same type.
    switch (e->response_type & 0x7F) {
      case XCB_BUTTON_PRESS: {
        auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
        out.push_back({PointerEvent::kPress, b->event_x, b->event_y});
        break;
      }
      case XCB_BUTTON_RELEASE: {
        auto* b = reinterpret_cast<xcb_button_release_event_t*>(e);
        out.push_back({PointerEvent::kRelease, b->event_x, b->event_y});
        break;
      }
      case XCB_MOTION_NOTIFY: {
        auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
        out.push_back({PointerEvent::kMotion, m->event_x, m->event_y});
        break;
      }
      case XCB_EXPOSE: exposed = true; break;
      default: break;
    }
    std::free(e);
  }
  // However many Expose events were queued, one full repaint answers them; a flush sends it
  // without waiting for a reply.
  if (exposed) {
    paint();
    xcb_flush(connection_);
  }
  return out;
}

}  // namespace testplug
