// fwsim: the simulated PC's command-line tool.
#include "commands.h"

int main(int argc, char** argv) { return fwsim::Run(fwsim::Args(argv + 1, argv + argc)); }
