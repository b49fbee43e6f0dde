/*
 * Hands the process arguments to runHost and returns its result unchanged.
 */
#include "host/host_window.h"

int main(int argc, char **argv)
{
    return ondrel::host::runHost(argc, argv);
}
