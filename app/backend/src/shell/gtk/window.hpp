// The desktop application: the one window `main` showing the embedded page
// from the app scheme, and the script-message bridge `brivel` that carries
// the page's calls to the shell service.
#pragma once

namespace brivel::shell::gtk {

// Runs the application until the window closes; returns the exit status.
int run(int argc, char** argv);

}  // namespace brivel::shell::gtk
