/*
 * Hands control to run and returns its result as the exit code.
 */
#include "lib/run.hpp"

int main() { return quorvel::lib::run(); }
