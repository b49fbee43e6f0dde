// Detection, sender display, search and analytics functions of the mail tool.

#include "mailtool_functions.h"

void registerIntelligenceFunctions(MailtoolRegistry &)
{
}
