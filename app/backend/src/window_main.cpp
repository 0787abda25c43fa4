// brivel: the desktop application (GTK window shell over the command bridge).
#include "shell/gtk/window.hpp"

int main(int argc, char** argv) { return brivel::shell::gtk::run(argc, argv); }
