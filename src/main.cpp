/*
 * Hands the command line to systemMain and exits with its result.
 */
#include "system/main.h"

int main(int argc, char **argv) { return systemMain(argc, argv); }
