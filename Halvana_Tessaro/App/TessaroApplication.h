#pragma once

// Runs the application: creates the Qt application object, performs the
// start-up order and enters the event loop. Returns the exit code.
int runTessaroApplication(int argc, char** argv);
