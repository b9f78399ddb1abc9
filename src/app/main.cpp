// Entry point: the process becomes the editor's server and runs its windows.
#include "app/startup.h"

int main(int argc, char** argv) { return run_server(argc, argv); }
