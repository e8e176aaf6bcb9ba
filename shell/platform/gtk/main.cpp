#include "platform/gtk/gtk_shell.h"

int main(int argc, char** argv) { gtk_shell::run(argc, argv); }
