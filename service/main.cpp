/*
 * Passes the command line on; serviceMain's result becomes the exit status.
 */
#include "api_server.h"

int main(int argc, char **argv)
{
    return ondrel::service::serviceMain(argc, argv);
}
