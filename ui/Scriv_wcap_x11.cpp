// The window lookup by class on X11: the top-level windows (and the client windows a window
// manager's frames hold) whose WM_CLASS has the class part asked for.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ui/Scriv_wcap.h"

namespace {

// WM_CLASS is "instance\0class\0".
bool HasClass(xcb_connection_t* c, xcb_window_t w, std::string_view wanted) {
  // The length counts 32-bit units, so 256 reads at most 1024 bytes. No error pointer is passed,
  // so a window that has gone shows up only as a null reply.
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
  if (!r) return false;
  bool found = false;
  const int len = xcb_get_property_value_length(r);
  if (len > 0) {
    std::string_view v(static_cast<const char*>(xcb_get_property_value(r)),
                       static_cast<std::size_t>(len));
    const std::size_t nul = v.find('\0');
    if (nul != std::string_view::npos) {
      // For "xterm\0XTerm\0" the first null is at 5, so the rest is "XTerm\0" and loses its last
      // byte before the compare. The match is exact, case included.
      std::string_view cls = v.substr(nul + 1);
      if (!cls.empty() && cls.back() == '\0') cls.remove_suffix(1);
      found = cls == wanted;
    }
  }
  std::free(r);
  return found;
}

// Tests the children of parent before descending into them, so a match at this level wins over a
// deeper one under a window stacked higher. Depth 1 tests the children only; a failed query counts
// as no match.
xcb_window_t Search(xcb_connection_t* c, xcb_window_t parent, std::string_view wanted, int depth) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
  if (!tree) return XCB_WINDOW_NONE;
  xcb_window_t hit = XCB_WINDOW_NONE;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  const int n = xcb_query_tree_children_length(tree);
  for (int i = n - 1; i >= 0 && hit == XCB_WINDOW_NONE; --i)  // topmost first
    if (HasClass(c, kids[i], wanted)) hit = kids[i];
  for (int i = n - 1; i >= 0 && hit == XCB_WINDOW_NONE && depth > 1; --i)
    hit = Search(c, kids[i], wanted, depth - 1);
  std::free(tree);
  return hit;
}

}  // namespace

std::optional<FoundWindow> FindWindowByClass(const char* windowClass) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  if (!c) return std::nullopt;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  if (!it.rem) return std::nullopt;
  const xcb_window_t root = it.data->root;
  // Depth 3: the root's children, the frames' clients, and one level more for reparenting
  // window managers that nest.
  const xcb_window_t w = Search(c, root, windowClass, 3);
  if (w == XCB_WINDOW_NONE) return std::nullopt;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return std::nullopt;
  // Geometry x and y are relative to the parent, which may be a frame. With no borders, a client
  // at (4, 24) in a frame at (100, 50) translates to (104, 74) on the root. The relative position
  // is used only if the translation fails.
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
  FoundWindow found;
  found.id = static_cast<WId>(w);
  found.rect = QRect(t ? t->dst_x : g->x, t ? t->dst_y : g->y, g->width, g->height);
  std::free(t);
  std::free(g);
  return found;
}
