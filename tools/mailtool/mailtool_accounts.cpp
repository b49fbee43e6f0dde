// Provider catalog functions of the mail tool.

#include "mailtool_functions.h"

void registerAccountFunctions(MailtoolRegistry &)
{
}
