/*
 * Stands in for the mail service in tests: a request completes only when the test says so, and
 * none goes over the network. An override records what it was asked, queues a held call in the
 * deque for that kind of request and suspends on the call's signal. The test takes the held call
 * from the deque and answers or fails it, which resumes the coroutine to return the value or
 * rethrow the error. Nothing here removes entries, so a deque keeps the order of the requests
 * until the test pops it.
 */
#pragma once

#include "core/network/api_client.h"
#include "core/network/mail_repository.h"

#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QObject>

#include <deque>
#include <exception>
#include <memory>

// One call to the fake repository, held until the test answers it.
class HeldCall : public QObject
{
    Q_OBJECT
public:
    QString argument;               // the id the call was made for, if any
    // Empty both for requests that have no cursor and for a page request made without one.
    std::optional<QString> cursor;  // the cursor asked for, if any
    std::exception_ptr error;
    bool answered = false;

signals:
    void released();

public:
    // The error must be stored before release(), because the coroutine resumes inside that call
    // and checks it first. A null failure counts as no error: the request then succeeds with the
    // default result.
    void fail(std::exception_ptr failure)
    {
        error = std::move(failure);
        release();
    }

protected:
    // The waiting coroutine resumes through a queued connection: let it run
    // before the test looks at the state.
    void release()
    {
        answered = true;
        emit released();
        QCoreApplication::processEvents();
    }
};

// The signal sits in the HeldCall base because moc does not support Q_OBJECT in class templates;
// this layer adds only the typed result.
template<typename T>
class Held : public HeldCall
{
public:
    T result{};
    void answer(T value)
    {
        result = std::move(value);
        release();
    }
};

class HeldVoid : public HeldCall
{
public:
    void answer() { release(); }
};

// A repository whose answers the test gives, in any order, when it likes.
class FakeMailRepository : public MailRepository
{
public:
    FakeMailRepository()
        : MailRepository(_unusedClient)
    {
    }

    std::deque<std::shared_ptr<Held<QList<MailAccount>>>> accountCalls;
    // Both kinds share one queue in request order; the argument tells them apart, "inbox" for the
    // inbox and otherwise the folder id.
    std::deque<std::shared_ptr<Held<MessagePage>>> pageCalls; // inbox and folder pages
    std::deque<std::shared_ptr<Held<MailMessage>>> messageCalls;
    std::deque<std::shared_ptr<HeldVoid>> readCalls;
    std::deque<std::shared_ptr<Held<MailAnalytics>>> analyticsCalls;
    std::deque<std::shared_ptr<Held<QList<MailFolder>>>> folderCalls;
    std::deque<std::shared_ptr<Held<QByteArray>>> attachmentCalls;
    // Filled in step with attachmentCalls, so equal indexes belong to the same download as long as
    // the test pops both together.
    std::deque<qint64> attachmentDeclaredSizes; // the listed size each download was given
    std::deque<std::shared_ptr<Held<OutgoingPage>>> outgoingCalls; // cursor: the one asked for
    // Mailbox changes: what was sent, and the call to answer.
    std::deque<NewMailAccount> createdAccounts;
    std::deque<std::shared_ptr<Held<QString>>> createCalls;
    std::deque<QString> credentialPasswords;
    std::deque<std::shared_ptr<HeldVoid>> credentialCalls; // argument: the mailbox id
    std::deque<std::shared_ptr<HeldVoid>> deleteCalls;     // argument: the mailbox id
    std::deque<std::shared_ptr<HeldVoid>> sendCalls; // argument: the idempotency key
    QList<OutgoingDraft> sentDrafts;                  // every send asked for, in order

    QCoro::Task<QList<MailAccount>> listAccounts() override { return hold(accountCalls, QString(), std::nullopt); }
    QCoro::Task<MessagePage> listInbox(std::optional<QString> cursor) override
    {
        return hold(pageCalls, QStringLiteral("inbox"), std::move(cursor));
    }
    QCoro::Task<MessagePage> listFolderMessages(QString folderId, std::optional<QString> cursor) override
    {
        return hold(pageCalls, folderId, std::move(cursor));
    }
    QCoro::Task<MailMessage> getMessage(QString messageId) override
    {
        return hold(messageCalls, messageId, std::nullopt);
    }
    QCoro::Task<QList<MailFolder>> listFolders(QString accountId) override
    {
        return hold(folderCalls, accountId, std::nullopt);
    }
    QCoro::Task<QByteArray> downloadAttachment(QString attachmentId, qint64 declaredSize) override
    {
        attachmentDeclaredSizes.push_back(declaredSize);
        return hold(attachmentCalls, attachmentId, std::nullopt);
    }
    QCoro::Task<QString> createAccount(NewMailAccount account) override
    {
        createdAccounts.push_back(account);
        return hold(createCalls, account.email, std::nullopt);
    }
    QCoro::Task<> updateAccountCredential(QString accountId, QString password) override
    {
        credentialPasswords.push_back(password);
        return holdVoid(credentialCalls, std::move(accountId));
    }
    QCoro::Task<> deleteAccount(QString accountId) override { return holdVoid(deleteCalls, std::move(accountId)); }
    QCoro::Task<MailAnalytics> getAnalytics() override { return hold(analyticsCalls, QString(), std::nullopt); }
    QCoro::Task<OutgoingPage> listOutgoing(std::optional<QString> cursor) override
    {
        return hold(outgoingCalls, QString(), std::move(cursor));
    }
    QCoro::Task<> setMessageRead(QString messageId, bool isRead) override
    {
        auto call = std::make_shared<HeldVoid>();
        // The flag is folded into the argument, so marking message "m1" as read is held as
        // "m1:read" and as unread "m1:unread".
        call->argument = messageId + (isRead ? QStringLiteral(":read") : QStringLiteral(":unread"));
        readCalls.push_back(call);
        co_await qCoro(call.get(), &HeldCall::released);
        if (call->error)
            std::rethrow_exception(call->error);
    }
    QCoro::Task<> sendMessage(OutgoingDraft draft) override
    {
        auto call = std::make_shared<HeldVoid>();
        // The key is copied out before the draft is moved into sentDrafts; after the move it could
        // no longer be relied on.
        call->argument = draft.idempotencyKey;
        sentDrafts.append(std::move(draft));
        sendCalls.push_back(call);
        co_await qCoro(call.get(), &HeldCall::released);
        if (call->error)
            std::rethrow_exception(call->error);
    }

private:
    static QCoro::Task<> holdVoid(std::deque<std::shared_ptr<HeldVoid>> &calls, QString argument)
    {
        auto call = std::make_shared<HeldVoid>();
        call->argument = std::move(argument);
        calls.push_back(call);
        co_await qCoro(static_cast<HeldCall *>(call.get()), &HeldCall::released);
        if (call->error)
            std::rethrow_exception(call->error);
    }

    // QCoro tasks start running when called, so the held call is already in the deque when the
    // caller gets its task. The deque reference is used only before the suspension, while the
    // strings are taken by value because they must live in the coroutine.
    template<typename T>
    static QCoro::Task<T> hold(std::deque<std::shared_ptr<Held<T>>> &calls, QString argument,
                               std::optional<QString> cursor)
    {
        auto call = std::make_shared<Held<T>>();
        call->argument = std::move(argument);
        call->cursor = std::move(cursor);
        calls.push_back(call);
        // The coroutine's own shared pointer keeps the held call alive while it waits, even if the
        // test pops it from the deque.
        co_await qCoro(static_cast<HeldCall *>(call.get()), &HeldCall::released);
        if (call->error)
            std::rethrow_exception(call->error);
        co_return call->result;
    }

    ApiClient _unusedClient{[] { return std::nullopt; }, [] {}, QStringLiteral("http://127.0.0.1:9")};
};
