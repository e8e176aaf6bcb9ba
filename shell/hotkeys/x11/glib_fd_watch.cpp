/*
 * Bridges a GLib descriptor source to a callback: each wake-up goes through ready(), whose result
 * decides whether the source stays attached.
 */
#include "hotkeys/x11/glib_fd_watch.h"

#include <glib-unix.h>
#include <glib.h>

namespace hotkeys::x11 {
namespace {

gboolean on_fd_ready(gint, GIOCondition condition, gpointer watch) {
  bool hung_up = (condition & (G_IO_HUP | G_IO_ERR)) != 0;
  return static_cast<GlibFdWatch*>(watch)->ready(hung_up) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

GlibFdWatch::GlibFdWatch(int fd, std::function<void()> on_readable) : on_readable_(std::move(on_readable)) {
  source_id_ = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_fd_ready, this);
}

GlibFdWatch::~GlibFdWatch() {
  // Zero means a hang-up already ended the source, so its id must not be removed a second time.
  if (source_id_ != 0) g_source_remove(source_id_);
}

bool GlibFdWatch::ready(bool hung_up) {
  if (hung_up) {
    source_id_ = 0;  // GLib removes the source when we return false
    return false;
  }
  on_readable_();
  return true;
}

}  // namespace hotkeys::x11
