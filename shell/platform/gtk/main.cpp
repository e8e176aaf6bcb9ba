#include <malloc.h>

#include "halcyra/common/log.h"
#include "platform/gtk/gtk_shell.h"

int main(int argc, char** argv) {
  common::log::set_program("HalcyraGlass");
  // A dozen mostly idle pool threads would each get a malloc arena of their
  // own; two are plenty for an overlay and keep its resident memory small.
  mallopt(M_ARENA_MAX, 2);
  gtk_shell::run(argc, argv);
}
