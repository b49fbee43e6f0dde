#pragma once

#include "core/network/mail_repository.h"

#include <functional>

class LocalMailStore;

// The mail repository with the local store behind it: the mailboxes, each
// mailbox's folders and every opened message are kept as the service sent
// them, and while the service cannot be reached the kept copy answers
// instead (any other failure still reaches the caller). Read marks and
// sending always go to the service.
class StoringMailRepository : public MailRepository
{
public:
    // `store` gives the signed-in user's store, or none.
    StoringMailRepository(ApiClient &api, std::function<LocalMailStore *()> store);

    QCoro::Task<QList<MailAccount>> listAccounts() override;
    QCoro::Task<QList<MailFolder>> listFolders(QString accountId) override;
    QCoro::Task<MailMessage> getMessage(QString messageId) override;

private:
    std::function<LocalMailStore *()> _store;
};
