#include "core/stores/storing_mail_repository.h"

#include "core/network/api_exceptions.h"
#include "core/stores/local_mail_store.h"

using namespace Qt::StringLiterals;

namespace {

// The kept copy of an answer, read as the service's answer is read; none
// when there is no store, no copy, or a copy that no longer reads.
template <typename Read>
auto keptAnswer(LocalMailStore *store, const QString &kind, const QString &key, const Read &read)
    -> std::optional<decltype(read(Json()))>
{
    if (!store)
        return std::nullopt;
    const std::optional<QByteArray> json = store->kept(kind, key);
    if (!json)
        return std::nullopt;
    try {
        return read(Json::parse(json->toStdString()));
    } catch (...) {
        return std::nullopt;
    }
}

template <typename Record> QList<Record> readList(const Json &json)
{
    QList<Record> records;
    for (const Json &entry : json)
        records.append(Record::fromJson(entry));
    return records;
}

template <typename Record> QByteArray listJson(const QList<Record> &records)
{
    Json json = Json::array();
    for (const Record &record : records)
        json.push_back(record.toJson());
    return QByteArray::fromStdString(json.dump());
}

} // namespace

StoringMailRepository::StoringMailRepository(ApiClient &api, std::function<LocalMailStore *()> store)
    : MailRepository(api)
    , _store(std::move(store))
{
}

QCoro::Task<QList<MailAccount>> StoringMailRepository::listAccounts()
{
    std::exception_ptr unreachable;
    try {
        auto fetch = MailRepository::listAccounts();
        QList<MailAccount> accounts = co_await std::move(fetch);
        if (LocalMailStore *store = _store())
            store->keep(u"accounts"_s, QString(), listJson(accounts));
        co_return accounts;
    } catch (const ServerUnreachableException &) {
        unreachable = std::current_exception();
    }
    if (auto kept = keptAnswer(_store(), u"accounts"_s, QString(), &readList<MailAccount>))
        co_return *kept;
    std::rethrow_exception(unreachable);
}

QCoro::Task<QList<MailFolder>> StoringMailRepository::listFolders(QString accountId)
{
    std::exception_ptr unreachable;
    try {
        auto fetch = MailRepository::listFolders(accountId);
        QList<MailFolder> folders = co_await std::move(fetch);
        if (LocalMailStore *store = _store())
            store->keep(u"folders"_s, accountId, listJson(folders));
        co_return folders;
    } catch (const ServerUnreachableException &) {
        unreachable = std::current_exception();
    }
    if (auto kept = keptAnswer(_store(), u"folders"_s, accountId, &readList<MailFolder>))
        co_return *kept;
    std::rethrow_exception(unreachable);
}

QCoro::Task<MailMessage> StoringMailRepository::getMessage(QString messageId)
{
    std::exception_ptr unreachable;
    try {
        auto fetch = MailRepository::getMessage(messageId);
        MailMessage message = co_await std::move(fetch);
        if (LocalMailStore *store = _store())
            store->keep(u"message"_s, messageId, QByteArray::fromStdString(message.toJson().dump()));
        co_return message;
    } catch (const ServerUnreachableException &) {
        unreachable = std::current_exception();
    }
    if (auto kept = keptAnswer(_store(), u"message"_s, messageId, &MailMessage::fromJson))
        co_return *kept;
    std::rethrow_exception(unreachable);
}
