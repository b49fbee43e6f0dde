// HTML and text functions of the mail tool.

#include "mailtool_functions.h"

void registerHtmlFunctions(MailtoolRegistry &)
{
}

void registerHtmlTextFunctions(MailtoolTextRegistry &)
{
}
