// Windows and alerts go on screen in these tests; under a bare X server that
// needs the window manager's atoms, made the same way as for the controls.
#include "ui_controls/WindowManagerAtoms.cpp"
