#include "platform/gtk/gtk_event_loop.h"

#include <glib.h>

namespace gtk_shell {
namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool GtkEventLoop::post(std::function<void()> task) {
  if (!open_.load()) return false;
  // Always queued, even from the loop thread itself, so a task never runs inside its caller.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
  return true;
}

}  // namespace gtk_shell
