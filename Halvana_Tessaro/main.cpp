/*
 * Hands the command line to the application and returns its result.
 */
#include "Halvana_Tessaro/App/TessaroApplication.h"

int main(int argc, char** argv) { return runTessaroApplication(argc, argv); }
