#pragma once

#include "database.h"
#include "mail_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::service {

// Demo mail is generated from templates in demo_mail.cpp with a fixed
// pseudo-random sequence: the same user, size and seeding time give the same
// mailboxes, folders and messages every time.
enum class DemoMailSize
{
    Demo, // about 2,400 messages in three mailboxes
    Large, // 50,000 messages in the same three mailboxes
    Small // one mailbox with 150 messages (the second demo account)
};

struct DemoMailReport
{
    bool created = false; // false: the user had demo mail already; nothing was added
    int mailboxes = 0;
    std::int64_t messages = 0;
};

// Creates the demo mailboxes and their mail for `userId`, in one transaction,
// unless demo mail was created for the user before. Times are spread over the
// 60 days before `now` (Unix seconds).
DemoMailReport seedDemoMail(Database &database, std::int64_t userId, DemoMailSize size, std::int64_t now);

// How many messages a seeding of `size` creates.
std::int64_t demoMessageCount(DemoMailSize size);

// The messages a newly connected mailbox finds after its first sync.
std::vector<NewMessage> welcomeMessages(const std::string &mailboxAddress, const std::string &provider,
    std::int64_t inboxFolderId, std::int64_t now);

// A new unread message for a demo mailbox's inbox, sent at `now`; `seed`
// chooses which.
NewMessage demoArrival(std::uint64_t seed, const std::string &mailboxAddress, const std::string &ownerName,
    const std::string &provider, std::int64_t inboxFolderId, std::int64_t now);

} // namespace ondrel::service
