// nandprog: runs jobs on the simulated programmer.
#include <iostream>

#include "tools/nandprog/Nandprog.h"

int main(int argc, char** argv) { return nandprog::nandprogMain(argc, argv, std::cout, std::cerr); }
