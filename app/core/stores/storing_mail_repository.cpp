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

// The service's answer, kept in the store; without the service, the kept
// copy when there is one (any other failure, and no copy, reach the caller).
template <typename Record, typename Write, typename Read>
QCoro::Task<Record> answerOrKept(QCoro::Task<Record> fetch, std::function<LocalMailStore *()> store,
    QString kind, QString key, Write write, Read read)
{
    std::exception_ptr unreachable;
    try {
        Record answer = co_await std::move(fetch);
        if (LocalMailStore *kept = store())
            kept->keep(kind, key, write(answer));
        co_return answer;
    } catch (const ServerUnreachableException &) {
        unreachable = std::current_exception();
    }
    if (auto kept = keptAnswer(store(), kind, key, read))
        co_return *kept;
    std::rethrow_exception(unreachable);
}

} // namespace

StoringMailRepository::StoringMailRepository(ApiClient &api, std::function<LocalMailStore *()> store)
    : MailRepository(api)
    , _store(std::move(store))
{
}

QCoro::Task<QList<MailAccount>> StoringMailRepository::listAccounts()
{
    return answerOrKept(MailRepository::listAccounts(), _store, u"accounts"_s, QString(),
        &listJson<MailAccount>, &readList<MailAccount>);
}

QCoro::Task<QList<MailFolder>> StoringMailRepository::listFolders(QString accountId)
{
    return answerOrKept(MailRepository::listFolders(accountId), _store, u"folders"_s, accountId,
        &listJson<MailFolder>, &readList<MailFolder>);
}

QCoro::Task<MailMessage> StoringMailRepository::getMessage(QString messageId)
{
    return answerOrKept(
        MailRepository::getMessage(messageId), _store, u"message"_s, messageId,
        [](const MailMessage &message) { return QByteArray::fromStdString(message.toJson().dump()); },
        &MailMessage::fromJson);
}
