#pragma once

#include "http_api.h"
#include "mail_store.h"

#include <vector>

namespace ondrel::service {

// The mail endpoints under /v1/dashboard/mail/. Every one needs a signed-in
// user and sees only that user's mail.
std::vector<Route> mailRoutes(MailStore &store);

// The JSON forms the client reads.
Json mailboxJson(const MailboxRecord &mailbox);
Json folderJson(const FolderRecord &folder);
Json messageSummaryJson(const MessageSummary &item);
Json messageJson(const MessageRecord &message);
Json outgoingJson(const OutgoingRecord &message);
Json summaryJson(const MailSummary &summary);

} // namespace ondrel::service
